/*
 * Translates a form's title, menus, controls and dataset labels from a tab-separated file per
 * language, with entries keyed by form name and item name. The current language's entries sit in
 * one sorted cache in the unit state, beside the language id, the file base and the write
 * permission, so the file base has to be set before a language is selected. A TTranslator looks up
 * its form on construction, filters the form's events and walks the widget tree when the language
 * changes. Each text passes through TranslateItem, which asks the installed translator function
 * or, without one, the cache. Without a translator function, texts the cache lacks are added as
 * they stand, so walking a form also collects entries for the file.
 */
#include "ui/Translator.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/Codepages.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"
#include "ui/FormMessage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pairs a Windows language id with the extension of its language file.
struct LanguageRow
{
    int id;
    const char16_t *extension;
};

// Row 0 has to stay first: LanguageIndex starts its search at row 1 and falls back to row 0, so an
// unknown id gets ".def".
constexpr LanguageRow Languages[] = {
    {0, u".def"}, {0x0407, u".DEU"}, {0x0809, u".ENG"}, {0x0413, u".NLD"}, {0x040C, u".FRS"},
};

// One line of the header, written over two lines of code.
constexpr char16_t ExcelSaveHint[] =
    u"; Kann mit Excel bearbeitet werden. In Excel müssen Sie speichern als \"Text (Tabs "
    u"getrennt)\" wählen,";

// Every line has to start with ";", because LoadFromFile skips such lines and would read a header
// line without it as an entry.
const char16_t *const FileHeader[] = {
    u"; Sprachdatei für die TTranslator Komponent",
    u"; -----------------------------------------",
    u"; ",
    ExcelSaveHint,
    u"; damit die Datei im Programm lesbar bleibt!",
    u"; ",
    u"; Aufbau der Datei: Jede Zeile enthält die Beschreibung eines Windows-Elementes:",
    u";   [Form]TAB[Item]TAB[Caption]TAB[Hint]TAB[Shortcut]",
    u"; ",
    u";   [Form]    : Bezeichung des Formulares (TForm) auf dem das Element steht",
    u";   [Item]    : Bezeichnung des Items; normalerweise sprechend",
    u";   [Caption] : Text der angezeigt werden soll",
    u";   [Hint]    : Tooltip, der gezeigt werden soll (kann fehlen)",
    u";   [Shortcut]: Shortcut für's Menü (kann fehlen)",
    u"; ",
    u";   [Form]+[Item] sind eindeutigt, d.h. diese Kombination kommt nur einmal in der Datei vor.",
    u"; ",
    u"; ",
};

// cache holds the entries of globalLanguageID, and SetGlobalLanguageID changes the two together.
// Id 0 means no language: nothing is loaded or written for it and captions stay as they are. An
// empty fileBase stands for the path of the program itself.
struct UnitState
{
    TTranlatorList cache;
    int globalLanguageID = 0;
    bool languageFileWritable = false;
    bool writing = false; // a write on UM_SetLanguage is running
    QString fileBase;
};

UnitState &state()
{
    return RunState<UnitState>();
}

void trace(const QString &text)
{
    if (TraceActive)
        TraceMsg(tkSettings, 0, text);
}

// The program's path without its last extension: "/opt/app/prog.exe" gives "/opt/app/prog", to
// which LanguageFileName appends ".DEU".
QString defaultFileBase()
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return program.absolutePath() + u'/' + program.completeBaseName();
}

// A widget without a "tag" property counts as tag 0, since an invalid QVariant converts to 0.
int tagOf(const QObject *o)
{
    return o->property("tag").toInt();
}

// Qt names many of its internal child widgets with the prefix "qt_", and unnamed widgets have no
// key to look up; both are left out of the language file.
bool isComponentName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(u"qt_"_s);
}

bool isListView(const QWidget *w)
{
    return qobject_cast<const QTreeView *>(w) || qobject_cast<const QTableView *>(w);
}

bool isEdit(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

// A page of a tab widget shows its caption on the tab.
QTabWidget *tabWidgetOf(const QWidget *page)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. A page of a plain QStackedWidget gives null here.
    auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
    return stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
}

// Reads the text a widget shows and returns false, with caption untouched, for a widget that has
// none. The first matching type wins: a QLabel used directly as a tab page gives its own text, not
// the tab's. setCaptionOf has to test the types in the same order, or a text read from one place
// would be written to another.
bool captionOf(QWidget *w, QString &caption)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        caption = b->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        caption = l->text();
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        caption = g->title();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        caption = e->text();
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        caption = p->toPlainText();
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        caption = t->toPlainText();
    else if (auto *d = qobject_cast<QDockWidget *>(w))
        caption = d->windowTitle();
    else if (QTabWidget *tabs = tabWidgetOf(w))
        caption = tabs->tabText(tabs->indexOf(w));
    else
        return false;
    return true;
}

// Counterpart of captionOf with the same order of types; a widget of another kind is left alone.
void setCaptionOf(QWidget *w, const QString &caption)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(caption);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(caption);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(caption);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(caption);
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        p->setPlainText(caption);
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        t->setPlainText(caption);
    else if (auto *d = qobject_cast<QDockWidget *>(w))
        d->setWindowTitle(caption);
    else if (QTabWidget *tabs = tabWidgetOf(w))
        tabs->setTabText(tabs->indexOf(w), caption);
}

// Sets the tooltip just when it differs, which spares the widget a needless change event.
void setHint(QWidget *w, const QString &hint)
{
    if (w->toolTip() != hint)
        w->setToolTip(hint);
}

// Children that belong to a control's own make-up are not components of the form.
bool descendsInto(const QWidget *w)
{
    return !(qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
             qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QStatusBar *>(w) ||
             qobject_cast<const QMenu *>(w) || qobject_cast<const QMenuBar *>(w));
}

// Windows key names as they stand in language files written there.
QString qtKeyName(const QString &token)
{
    // Keys are in lower case because the token is lowered before the lookup. A name that is not
    // listed, such as "F5" or "S", comes back trimmed but otherwise unchanged.
    static const QHash<QString, QString> names = {
        {u"strg"_s, u"Ctrl"_s},     {u"umsch"_s, u"Shift"_s},    {u"umschalt"_s, u"Shift"_s},
        {u"entf"_s, u"Del"_s},      {u"einfg"_s, u"Ins"_s},      {u"pos1"_s, u"Home"_s},
        {u"ende"_s, u"End"_s},      {u"bksp"_s, u"Backspace"_s}, {u"pgdn"_s, u"PgDown"_s},
        {u"enter"_s, u"Return"_s},  {u"eingabe"_s, u"Return"_s}, {u"leer"_s, u"Space"_s},
        {u"bild-auf"_s, u"PgUp"_s}, {u"bild-ab"_s, u"PgDown"_s},
    };
    return names.value(token.trimmed().toLower(), token.trimmed());
}

} // namespace

// --- list --------------------------------------------------------------------------------

int CompareTranslatorItems(const TTranlatorListItem &item1, const TTranlatorListItem &item2)
{
    // Form first, then item, both case-sensitive: "MainForm" and "mainform" are different keys.
    // Sorting, searching and dropping duplicates all use this order and have to agree on it.
    const int c = QString::compare(item1.FormID, item2.FormID, Qt::CaseSensitive);
    return c != 0 ? c : QString::compare(item1.ItemID, item2.ItemID, Qt::CaseSensitive);
}

// Binary search by form and item, which relies on m_items being sorted by CompareTranslatorItems.
// Returns the index of the entry, or -1 if there is none. insertAt is set in both cases; after a
// miss it is the position where a new entry keeps the list sorted.
int TTranlatorList::Search(const QString &formID, const QString &itemID, int &insertAt) const
{
    TTranlatorListItem probe;
    probe.FormID = formID;
    probe.ItemID = itemID;
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), probe,
                                     [](const auto &entry, const TTranlatorListItem &key) {
                                         return CompareTranslatorItems(*entry, key) < 0;
                                     });
    insertAt = int(it - m_items.begin());
    return it != m_items.end() && CompareTranslatorItems(**it, probe) == 0 ? insertAt : -1;
}

int TTranlatorList::FindTranslation(const QString &formID, const QString &itemID) const
{
    int insertAt = 0;
    return Search(formID, itemID, insertAt);
}

// Looks up an entry and replaces caption, hint and shortcut with its texts. An unknown key is
// entered with the texts passed in, which is how new components get into the language file at the
// next write.
QString TTranlatorList::Translate(const QString &formID, const QString &itemID, QString &caption,
                                  QString &hint, QString &shortcut)
{
    int insertAt = 0;
    const int index = Search(formID, itemID, insertAt);
    if (index < 0) {
        auto item = std::make_unique<TTranlatorListItem>();
        item->FormID = formID;
        item->ItemID = itemID;
        item->Caption = caption;
        item->Hint = hint;
        item->Shortcut = shortcut;
        // Inserting at the position Search reported keeps the order the next binary search needs.
        m_items.insert(m_items.begin() + insertAt, std::move(item));
        return caption;
    }
    TTranlatorListItem &entry = *m_items[size_t(index)];
    caption = entry.Caption;
    // The file may leave out hint and shortcut. The first caller that brings one fills the gap,
    // and later callers get that text; a hint already in the entry wins over the caller's.
    if (!hint.isEmpty() && entry.Hint.isEmpty())
        entry.Hint = hint;
    hint = entry.Hint;
    if (!shortcut.isEmpty() && entry.Shortcut.isEmpty())
        entry.Shortcut = shortcut;
    shortcut = entry.Shortcut;
    return caption;
}

// Enters a copy of the item or overwrites the entry with the same key, so here the last one wins,
// unlike in SortAndDropDuplicates.
void TTranlatorList::Add(const TTranlatorListItem &item)
{
    int insertAt = 0;
    const int index = Search(item.FormID, item.ItemID, insertAt);
    if (index >= 0)
        m_items[size_t(index)]->Assign(item);
    else
        m_items.insert(m_items.begin() + insertAt, std::make_unique<TTranlatorListItem>(item));
}

void TTranlatorList::SortAndDropDuplicates()
{
    // Files edited in a spreadsheet program come back in any order; the first line of a
    // key wins.
    std::stable_sort(m_items.begin(), m_items.end(), [](const auto &a, const auto &b) {
        return CompareTranslatorItems(*a, *b) < 0;
    });
    // unique keeps the first of neighbouring equals, and the stable sort left those in file order.
    // Of two lines for "Main/OkBtn", the upper one therefore stays.
    const auto last = std::unique(m_items.begin(), m_items.end(), [](const auto &a, const auto &b) {
        return CompareTranslatorItems(*a, *b) == 0;
    });
    m_items.erase(last, m_items.end());
}

// Loads the file of the global language. For language 0 the cache is left empty.
void TTranlatorList::LoadFromFile()
{
    Clear();
    if (state().globalLanguageID == 0)
        return;
    LoadFromFile(LanguageFileName(state().globalLanguageID));
}

// Replaces the list with the entries of a file. A file that is missing or cannot be opened gives
// an empty list and no error, and translating forms then fills it.
void TTranlatorList::LoadFromFile(const QString &fileName)
{
    Clear();
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            QByteArray raw = file.readLine();
            // A blank line still carries its line break, so an empty result together with an error
            // means the read failed. Going on could loop forever, since atEnd need not become
            // true.
            if (raw.isEmpty() && file.error() != QFileDevice::NoError)
                break; // an unreadable file ends reading; what was read stays
            QString line = Trim(Cp1252::toUnicode(raw));
            if (line.isEmpty() || line.startsWith(u';'))
                continue;
            // The last fields may be missing, and Trim has cut off trailing tabs. With four tabs
            // appended even a line of a single field holds the four separators between five
            // fields: "Main", "Ok" and "Close" are followed by an empty hint and shortcut.
            line += u"\t\t\t\t"_s;
            auto item = std::make_unique<TTranlatorListItem>();
            item->FormID = FetchToken(line, u"\t"_s);
            item->ItemID = FetchToken(line, u"\t"_s);
            item->Caption = FetchToken(line, u"\t"_s);
            item->Hint = FetchToken(line, u"\t"_s);
            item->Shortcut = FetchToken(line, u"\t"_s);
            m_items.push_back(std::move(item));
        }
    }
    // Lines were appended in file order; Search works on the list only after this sort.
    SortAndDropDuplicates();
}

// Does nothing, without an error, unless writing is permitted and a language is set.
// SetGlobalLanguageID can therefore call it at each switch.
void TTranlatorList::WriteToFile()
{
    if (!state().languageFileWritable || state().globalLanguageID == 0)
        return;
    WriteToFile(LanguageFileName(state().globalLanguageID));
}

void TTranlatorList::WriteToFile(const QString &fileName)
{
    // The whole content is built in memory first, so the file is touched by a single replace at
    // the end.
    QByteArray data;
    const auto addLine = [&data](const QString &line) {
        data += Cp1252::fromUnicode(line);
        data += "\r\n";
    };
    for (const char16_t *line : FileHeader)
        addLine(QString::fromUtf16(line));
    // a tab or line break inside a text would split its entry: one line per entry
    for (const auto &item : m_items)
        addLine(CtrlCharsToBlanks(item->FormID) + u'\t' + CtrlCharsToBlanks(item->ItemID) + u'\t' +
                CtrlCharsToBlanks(item->Caption) + u'\t' + CtrlCharsToBlanks(item->Hint) + u'\t' +
                CtrlCharsToBlanks(item->Shortcut) + u'\t');
    // The low-level file error is turned into an EWriteError that names the language file for the
    // user.
    try {
        Platform::ReplaceFileWith(fileName, data);
    } catch (const EInOutError &e) {
        throw EWriteError(
            u"Die Sprachdatei %1 kann nicht geschrieben werden: %2"_s.arg(fileName, e.Message()));
    }
}

// --- unit state --------------------------------------------------------------------------

TTranlatorList &TranslatorCache()
{
    return state().cache;
}

int GlobalLanguageID()
{
    return state().globalLanguageID;
}

// Switches the language of the whole program and loads its entries. Forms already on screen are
// not retranslated here; each one catches up through its own translator.
void SetGlobalLanguageID(int languageID)
{
    UnitState &s = state();
    if (languageID == s.globalLanguageID)
        return;
    // The order matters: WriteToFile takes the file name from the global id, so the old entries
    // have to be written before the id changes. If writing throws, the old language and its cache
    // stay in place.
    s.cache.WriteToFile();
    s.globalLanguageID = languageID;
    s.cache.LoadFromFile();
}

bool LanguageFileWritable()
{
    return state().languageFileWritable;
}

void SetLanguageFileWritable(bool writable)
{
    state().languageFileWritable = writable;
}

int LanguageIndex(int languageID)
{
    // Starts at 1 because row 0 is the fallback: 0x0407 gives 1, while 0 and unknown ids give 0.
    for (int row = 1; row < int(std::size(Languages)); ++row)
        if (Languages[row].id == languageID)
            return row;
    return 0;
}

QString LanguageExtension(int languageID)
{
    return QString::fromUtf16(Languages[LanguageIndex(languageID)].extension);
}

QString LanguageFileName(int languageID)
{
    const QString base = state().fileBase.isEmpty() ? defaultFileBase() : state().fileBase;
    const QFileInfo exact(base + LanguageExtension(languageID));
    // Files copied from Windows may differ in case, so "prog.deu" is accepted for "Prog.DEU". If
    // there is no such file, the exact name is returned, and a later write uses that one.
    const QString found = FindFileCaseInsensitive(exact.absolutePath(), exact.fileName());
    return found.isEmpty() ? exact.absoluteFilePath() : found;
}

// Takes effect at the next load or write; the entries already in the cache are not reloaded.
void SetLanguageFileBase(const QString &pathWithoutExtension)
{
    state().fileBase = pathWithoutExtension;
}

// Maps numbered instances of a form to one name, so that they share their entries: "Main_12"
// becomes "Main". A name without "_" stays whole, digits included, so "Form2" remains "Form2",
// while "My_Form2" loses its digit and becomes "My_Form".
QString NormalizeFormID(const QString &name)
{
    if (!name.contains(u'_'))
        return name;
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1).isDigit())
        --end;
    // The underscore is cut only if digits followed it; "Main_" has none and keeps it.
    if (end > 0 && end < name.size() && name.at(end - 1) == u'_')
        --end;
    return name.left(end);
}

// Gives the first key combination in Qt's portable form, such as "Ctrl+S", which does not depend
// on the user's language. TextToShortCut reads this form back.
QString ShortCutToText(const QKeySequence &shortcut)
{
    if (shortcut.isEmpty())
        return QString();
    return QKeySequence(shortcut[0]).toString(QKeySequence::PortableText);
}

// Reads a shortcut with German or English key names: "Strg+Umsch+S" becomes Ctrl+Shift+S. Empty or
// unreadable text gives an empty sequence, which removes the shortcut when set on an action.
QKeySequence TextToShortCut(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QKeySequence();
    // "Strg++" names the plus key: split at "+" only between names
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // For "Strg++" the first "+" ends "Strg"; at the second one current is empty, so it is
        // kept as a character and becomes the key. The parts "Strg" and "+" are then joined to
        // "Ctrl++".
        if (c == u'+' && !current.isEmpty()) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        parts << current;
    for (QString &part : parts)
        part = qtKeyName(part);
    const QKeySequence sequence =
        QKeySequence::fromString(parts.join(u'+'), QKeySequence::PortableText);
    // Accepts exactly one combination with a known key. A text Qt cannot interpret is treated as
    // no shortcut.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown || sequence[0].key() == 0)
        return QKeySequence();
    return sequence;
}

// Puts the unit state back to its start values. Entries collected since the last write are
// dropped, not saved.
void ResetTranslatorState()
{
    UnitState &s = state();
    s.cache.Clear();
    s.globalLanguageID = 0;
    s.languageFileWritable = false;
    s.writing = false;
    s.fileBase.clear();
}

// --- translator --------------------------------------------------------------------------

TTranslator::TTranslator(QObject *owner) : QObject(owner)
{
    // The form is the nearest window at or above the owner. An owner that is null or lies outside
    // a window ends in the exception below.
    for (QObject *o = owner; o; o = o->parent()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && w->isWindow()) {
            m_form = w;
            break;
        }
    }
    if (!m_form)
        throw Exception(
            u"TTranslator has to be placed on a TForm or an a TComponent belonging to a TForm"_s);
    // The name is read once, so the form needs its object name before the translator is created; a
    // later rename does not change the keys.
    m_formID = NormalizeFormID(m_form->objectName());
    // the filter goes with this object, so the form never reaches a translator that is gone
    m_form->installEventFilter(this);
}

TTranslator::~TTranslator() = default;

// Makes the language this form's own and translates it. The same language again is skipped, except
// in save mode, where a new pass has to hand the texts to the translator function.
void TTranslator::SetLocalLanguageID(int languageID)
{
    if (languageID == m_localLanguageID && m_mode != tmoSave)
        return;
    m_localLanguageID = languageID;
    Translate();
}

// Null and a dataset already in the list are ignored, so each dataset is translated once per pass.
void TTranslator::AddDataSet(TDataSet *dataSet)
{
    if (dataSet && std::find(m_dataSets.begin(), m_dataSets.end(), dataSet) == m_dataSets.end())
        m_dataSets.push_back(dataSet);
}

// Empties the cache shared by the whole program, not just this form's entries.
void TTranslator::ClearCache()
{
    TranslatorCache().Clear();
}

// Decides by the tag bits. An include mask of -1 admits all widgets; otherwise the tag needs a bit
// in common with it, so tag 0 fails. A bit shared with the exclude mask rules the widget out: tag
// 6 passes include mask 4 but fails if the exclude mask is 2.
bool TTranslator::IsTranslatable(const QObject *component) const
{
    if (!qobject_cast<const QWidget *>(component))
        return false;
    const int tag = tagOf(component);
    return (m_tagMaskInclude == -1 || (tag & m_tagMaskInclude) != 0) &&
           (tag & m_tagMaskExclude) == 0;
}

// Central lookup: returns the caption to show and may replace hint and shortcut in place. If the
// translator is disabled, or there is neither caption nor hint, the texts stay as they are. The
// translator function takes precedence over the language file; without a function and with
// language 0 the caption comes back unchanged.
QString TTranslator::TranslateItem(const QString &formID, const QString &itemID,
                                   const QString &caption, QString &hint, QString &shortcut)
{
    QString result = caption;
    if (!m_enabled)
        return result;
    if (caption.isEmpty() && hint.isEmpty())
        return result;
    // a caption that only repeats the component's name is left as it is
    if (caption == itemID && (hint.isEmpty() || hint == itemID))
        return result;
    if (m_translatorFunc) {
        // In save mode the function has to see every text, so the cache is neither asked nor
        // filled. Otherwise a cached entry spares the call.
        const bool cached = m_useCache && m_mode != tmoSave;
        if (cached) {
            const int index = TranslatorCache().FindTranslation(formID, itemID);
            if (index >= 0) {
                const TTranlatorListItem &entry = TranslatorCache().Items(index);
                hint = entry.Hint;
                shortcut = entry.Shortcut;
                return entry.Caption;
            }
        }
        result = m_translatorFunc(this, ::GlobalLanguageID(), formID, itemID, caption, hint,
                                  shortcut, m_mode);
        if (cached)
            TranslatorCache().Add({formID, itemID, result, hint, shortcut});
        return result;
    }
    if (::GlobalLanguageID() != 0) {
        // Translate overwrites its caption argument, and the caller's caption is const, hence the
        // copy.
        QString c = caption;
        result = TranslatorCache().Translate(formID, itemID, c, hint, shortcut);
    }
    return result;
}

// Looks up a single text that belongs to no widget; hint and shortcut of the entry are discarded.
QString TTranslator::TranslatePhrase(const QString &formID, const QString &itemID,
                                     const QString &caption)
{
    QString hint;
    QString shortcut;
    return TranslateItem(formID, itemID, caption, hint, shortcut);
}

// Runs one pass in save mode. The guard restores the previous mode even if the pass throws.
void TTranslator::SaveTranslation()
{
    const auto restore = qScopeGuard([this, previous = m_mode] { m_mode = previous; });
    m_mode = tmoSave;
    Translate();
}

// Translates the form from its title down to its menus. It first makes the form's language the
// global one, because the lookups use the global cache; if that changes the language, the other
// forms follow when they are next activated.
void TTranslator::Translate()
{
    if (!m_form || !m_enabled)
        return;
    ::SetGlobalLanguageID(m_localLanguageID);

    QString hint = m_form->toolTip();
    QString shortcut;
    // The title has no item name of its own; its entry uses the form's name for both parts of the
    // key.
    const QString title = TranslateItem(m_formID, m_formID, m_form->windowTitle(), hint, shortcut);
    m_form->setWindowTitle(title);
    setHint(m_form, hint);

    if (m_translateTFields)
        for (TDataSet *dataSet : m_dataSets)
            TranslateDataSet(dataSet);

    // Cleared before the walk so that menus handled in an earlier pass are translated again, and
    // after it so that no pointers to menus are kept.
    m_visitedMenus.clear();
    WalkChildren(m_form);
    m_visitedMenus.clear();

    if (m_afterTranslate)
        m_afterTranslate(this);
}

void TTranslator::TranslateDataSet(TDataSet *dataSet)
{
    // datasets carry no tag: they take part only when every component does
    if (m_tagMaskInclude != -1)
        return;
    for (const auto &field : dataSet->FieldList()) {
        QString hint;
        QString shortcut;
        // Fields are keyed as "dataset.field" under the form's name, for example "Customers.Name".
        field->SetDisplayLabel(TranslateItem(m_formID, dataSet->Name() + u'.' + field->FieldName(),
                                             field->DisplayName(), hint, shortcut));
    }
}

// Visits the widget tree depth first. A widget that has no name or is ruled out by its tag is not
// translated itself, but its children are still visited.
void TTranslator::WalkChildren(QWidget *parent)
{
    for (QObject *child : parent->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // A QMenu counts as a window of its own, so it needs the exception here or context menus
        // would be skipped.
        if (!w || (w->isWindow() && !qobject_cast<QMenu *>(w)))
            continue; // other forms have translators of their own
        // a menu is only the holder of its items, which carry the names
        const bool menu = qobject_cast<QMenu *>(w) || qobject_cast<QMenuBar *>(w);
        if ((menu || isComponentName(w->objectName())) && IsTranslatable(w))
            TranslateComponent(w);
        if (descendsInto(w))
            WalkChildren(w);
    }
}

// Translates menu items by name and goes down into sub-menus. The tag masks are not checked for
// items. The shortcut travels with the text, so a language file can assign other keys.
void TTranslator::TranslateMenu(const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        // a sub-menu's item is its menu action, which goes by the menu's name
        QString name = action->objectName();
        if (name.isEmpty() && action->menu())
            name = action->menu()->objectName();
        if (!action->isSeparator() && isComponentName(name)) {
            QString hint;
            QString shortcut = ShortCutToText(action->shortcut());
            const QString text = TranslateItem(m_formID, name, action->text(), hint, shortcut);
            action->setText(text);
            action->setShortcut(TextToShortCut(shortcut));
        }
        if (QMenu *sub = action->menu();
            sub &&
            std::find(m_visitedMenus.begin(), m_visitedMenus.end(), sub) == m_visitedMenus.end()) {
            // Entered before the recursion, so a menu reached by several paths is translated once
            // and menus that refer to each other do not recurse endlessly.
            m_visitedMenus.push_back(sub);
            TranslateMenu(sub->actions());
        }
    }
}

// Handles one widget by its kind; kinds with several texts get a key per part, made of the
// widget's name and a suffix. The last block serves plain widgets with one caption and a tooltip.
void TTranslator::TranslateComponent(QWidget *w)
{
    const QString name = w->objectName();
    QString hint;
    QString shortcut;

    if (auto *bar = qobject_cast<QStatusBar *>(w)) {
        // the panels are the labels placed on the bar
        int index = 0;
        // Panels are numbered from 0 in the order of the bar's children, as in
        // "StatusBar1Panel00". Putting a label before the others shifts the numbers and with them
        // the entries in existing language files.
        for (QLabel *panel : bar->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            hint.clear();
            shortcut.clear();
            panel->setText(TranslateItem(m_formID, name + Format(u"Panel%2.2d"_s, {index}),
                                         panel->text(), hint, shortcut));
            ++index;
        }
        return;
    }
    if (auto *header = qobject_cast<QHeaderView *>(w)) {
        QAbstractItemModel *model = header->model();
        if (!model)
            return;
        // A horizontal header has one section per column, a vertical one per row.
        const int count =
            header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
        for (int i = 0; i < count; ++i) {
            hint.clear();
            shortcut.clear();
            const QString text = model->headerData(i, header->orientation()).toString();
            // The captions belong to the model, so other views on the same model show them too. A
            // model that does not implement setHeaderData keeps its own captions.
            model->setHeaderData(i, header->orientation(),
                                 TranslateItem(m_formID, name + Format(u"Section%2.2d"_s, {i}),
                                               text, hint, shortcut));
        }
        return;
    }
    if (qobject_cast<QMenuBar *>(w) || qobject_cast<QMenu *>(w)) {
        // The tree walk can meet a menu that was already handled as a sub-menu.
        if (std::find(m_visitedMenus.begin(), m_visitedMenus.end(), w) != m_visitedMenus.end())
            return;
        m_visitedMenus.push_back(w);
        TranslateMenu(w->actions());
        return;
    }
    if (isListView(w)) {
        QAbstractItemModel *model = static_cast<QAbstractItemView *>(w)->model();
        if (!model)
            return;
        for (int i = 0; i < model->columnCount(); ++i) {
            hint.clear();
            shortcut.clear();
            const QString text = model->headerData(i, Qt::Horizontal).toString();
            model->setHeaderData(
                i, Qt::Horizontal,
                TranslateItem(m_formID, name + Format(u"Col%2.2d"_s, {i}), text, hint, shortcut));
        }
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        hint = combo->toolTip();
        // Only the hint is wanted; the empty caption keeps the current choice out of the language
        // file, and the returned text is dropped.
        TranslateItem(m_formID, name, QString(), hint, shortcut);
        setHint(combo, hint);
        // The items are often data, so they are translated only when the tag is not 0. Their keys
        // go by position: "Combo1_Item_0" is the first item.
        if (tagOf(combo) != 0) {
            for (int i = 0; i < combo->count(); ++i) {
                hint.clear();
                shortcut.clear();
                combo->setItemText(i,
                                   TranslateItem(m_formID, name + u"_Item_"_s + QString::number(i),
                                                 combo->itemText(i), hint, shortcut));
            }
        }
        return;
    }
    // The content of an input field belongs to the user, so with tag 0 just the tooltip is
    // translated. An edit with another tag goes on to the last block, where its text is treated as
    // a caption.
    if (isEdit(w) && tagOf(w) == 0) {
        hint = w->toolTip();
        TranslateItem(m_formID, name, QString(), hint, shortcut);
        setHint(w, hint);
        return;
    }
    if (auto *bar = qobject_cast<QToolBar *>(w)) {
        hint = bar->toolTip();
        TranslateItem(m_formID, name, QString(), hint, shortcut);
        setHint(bar, hint);
        for (QAction *action : bar->actions()) {
            if (action->isSeparator() || !isComponentName(action->objectName()))
                continue;
            // an action shows its text as tooltip unless it was given one
            QString plain = action->text();
            // Rebuilds the tooltip Qt derives from the text: "Save && &Close..." becomes "Save &
            // Close". The \x01 holds the place of an escaped "&&" while the single "&" mnemonics
            // are removed.
            plain.remove(u"..."_s).replace(u"&&"_s, u"\x01"_s).remove(u'&').replace(u'\x01', u'&');
            hint = action->toolTip() == plain.trimmed() ? QString() : action->toolTip();
            shortcut.clear();
            action->setText(TranslateItem(m_formID, name + u'_' + action->objectName(),
                                          action->text(), hint, shortcut));
            // With an empty hint the action falls back to its text, by now the translated one.
            action->setToolTip(hint);
        }
        return;
    }
    QString caption;
    const bool hasCaption = captionOf(w, caption);
    hint = w->toolTip();
    const QString result = TranslateItem(m_formID, name, caption, hint, shortcut);
    // Writing back an unchanged text is avoided, which for an edit would also reset cursor and
    // undo history.
    if (hasCaption && result != caption)
        setCaptionOf(w, result);
    setHint(w, hint);
}

// Handles UM_SetLanguage: lParam is the new language, and wParam 0 asks for the cache to be
// written first. The trace lines show both values in hexadecimal.
void TTranslator::SetLanguageMessage(qintptr wParam, qintptr lParam)
{
    trace(u"TTranslator.TranslatorWndProc: "_s +
          Format(u"UM_SetLanguage  WParam: %4.4x  LParam: %8.8x"_s, {int(wParam), int(lParam)}));
    UnitState &s = state();
    // Writing is permitted just for this one write, and the guard withdraws the permission even if
    // it throws. The writing flag keeps a message that arrives during the write from starting a
    // second one.
    if (wParam == 0 && !s.writing) {
        s.writing = true;
        s.languageFileWritable = true;
        const auto done = qScopeGuard([&s] {
            s.languageFileWritable = false;
            s.writing = false;
        });
        TranslatorCache().WriteToFile();
    }
    // Save mode makes sense only with a translator function, which then receives the texts of the
    // form.
    m_mode = wParam == 0 && m_translatorFunc ? tmoSave : tmoTranslate;
    const int language = int(lParam);
    trace(Format(u"TTranslator.TranslatorWndProc: UM_SetLanguage - Sprache: %4.4x"_s, {language}));
    ::SetGlobalLanguageID(language);
    // In save mode the form is walked even if its language stays the same.
    if (language != m_localLanguageID || m_mode == tmoSave)
        SetLocalLanguageID(language);
}

bool TTranslator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_form)
        return false;
    if (event->type() == FormMessageType(UM_SetLanguage)) {
        auto *message = static_cast<TFormMessageEvent *>(event);
        RunGuarded(m_form, u"TTranslator.UM_SetLanguage"_s,
                   [&] { SetLanguageMessage(message->WParam(), message->LParam()); });
        message->Result = 0;
        // The message is consumed here and does not reach the form.
        return true;
    }
    if (event->type() == QEvent::WindowActivate) {
        RunGuarded(m_form, u"TTranslator.WM_ACTIVATE"_s, [this] {
            trace(Format(u"TTranslator.TranslatorWndProc: WM_ACTIVATE - Sprache: %4.4x"_s,
                         {::GlobalLanguageID()}));
            // The language may have been switched through another form in the meantime; this one
            // catches up when it is activated. Returning false below lets the form handle the
            // activation as usual.
            if (::GlobalLanguageID() != m_localLanguageID)
                SetLocalLanguageID(::GlobalLanguageID());
        });
    }
    return false;
}
