/*
 * Checks the translator, the list of texts it shares with the whole process, and the language
 * files behind that list, using real widgets and real files in a test folder. A typical test
 * writes a language file, chooses the language by SetGlobalLanguageID, by a translator or by the
 * UM_SetLanguage message, and then looks at the list or at the controls of a small form. The base
 * name, the language, the list and the writable flag are global state, so the order of these calls
 * matters. The last tests cover form names, shortcut texts and the phrase hook of the master data
 * without the fixture.
 */
#include "common/TestSupport.h"

#include "masterdata/uQvPhrases.h"
#include "platform/Codepages.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "ui/FormMessage.h"
#include "ui/Translator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The language numbers the translator works with. The test with a translator function prints the
// German one in base 16, which gives "hint 407".
constexpr int German = 0x0407;
constexpr int English = 0x0809;

// An 8-bit language file line by line, CR LF as the writer ends them.
void writeLanguageFile(const QString &path, const QStringList &lines)
{
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the test that called it. The test then goes on
    // without the file, so further failures may follow from this one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString &line : lines)
        f.write(Cp1252::fromUnicode(line) + "\r\n");
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, so a missing file and an empty one look
    // the same to the caller.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The invoice book's main window in small: a control of every kind the walk knows.
class MainForm : public QMainWindow
{
public:
    explicit MainForm(const QString &name = u"fMain"_s)
    {
        setObjectName(name);
        setWindowTitle(u"Rechnungsbuch"_s);
        auto *central = new QWidget(this);
        auto *layout = new QVBoxLayout(central);
        setCentralWidget(central);

        btOK = named(new QPushButton(u"OK"_s), u"btOK"_s, layout);
        btOK->setToolTip(u"Übernimmt die Eingaben"_s);
        btCancel = named(new QPushButton(u"Abbrechen"_s), u"btCancel"_s, layout);
        btCancel->setToolTip(u"Verwirft die Eingaben"_s);
        lbName = named(new QLabel(u"Name:"_s), u"lbName"_s, layout);
        // Text and object name are equal here. The tests expect such a caption to be neither
        // learned nor passed to a translator function.
        Label1 = named(new QLabel(u"Label1"_s), u"Label1"_s, layout);
        edName = named(new QLineEdit(u"Meier"_s), u"edName"_s, layout);
        edName->setToolTip(u"Name des Kreditors"_s);
        cbKind = named(new QComboBox, u"cbKind"_s, layout);
        cbKind->setProperty("tag", 1);
        cbKind->addItems({u"Kreditor"_s, u"Debitor"_s, u"Sachkonto"_s});
        // The last item is selected so that replacing its text can be seen to leave the selection
        // at index 2.
        cbKind->setCurrentIndex(2);
        cbKind->setToolTip(u"Kontoart"_s);
        lvList = named(new QTreeWidget, u"lvList"_s, layout);
        lvList->setHeaderLabels({u"Konto"_s, u"Name"_s});
        pcMain = named(new QTabWidget, u"pcMain"_s, layout);
        tsHead = new QWidget;
        tsHead->setObjectName(u"tsHead"_s);
        // The tab's caption belongs to the tab widget, but its entry in the language files is
        // keyed by the page's name, tsHead.
        pcMain->addTab(tsHead, u"Kopf"_s);

        mDatei = new QMenu(u"&Datei"_s, this);
        mDatei->setObjectName(u"mDatei"_s);
        mSpeichern = mDatei->addAction(u"&Speichern"_s);
        mSpeichern->setObjectName(u"mSpeichern"_s);
        mSpeichern->setShortcut(QKeySequence(u"Ctrl+S"_s));
        mDatei->addSeparator();
        mBeenden = mDatei->addAction(u"&Beenden"_s);
        mBeenden->setObjectName(u"mBeenden"_s);
        menuBar()->addMenu(mDatei);

        auto *bar = addToolBar(u"Werkzeuge"_s);
        bar->setObjectName(u"tbMain"_s);
        // This action is created by the tool bar, and its key carries the bar's name in front:
        // tbMain_acSave. The menu's actions are keyed by their own names alone.
        acSave = bar->addAction(u"Speichern"_s);
        acSave->setObjectName(u"acSave"_s);
        acSave->setToolTip(u"Beleg speichern"_s);

        statusBar()->setObjectName(u"StatusBar1"_s);
        // Eleven panels take the index to two digits. The labels get no object name; their keys
        // come from the status bar's name and the position, from StatusBar1Panel00 to
        // StatusBar1Panel10.
        for (int i = 0; i <= 10; ++i) {
            auto *panel = new QLabel(u"Feld %1"_s.arg(i));
            statusBar()->addWidget(panel);
            panels << panel;
        }
    }

    // Gives the widget the name under which the language files list it and puts it into the
    // layout, which makes the central widget its parent. Returning the pointer with its own type
    // lets the constructor create and store a control in one statement.
    template <class W> W *named(W *w, const QString &name, QVBoxLayout *layout)
    {
        w->setObjectName(name);
        layout->addWidget(w);
        return w;
    }

    // Qt's parent chain owns these objects. The pointers are valid as long as the form lives and
    // are there for the tests to read.
    QPushButton *btOK, *btCancel;
    QLabel *lbName, *Label1;
    QLineEdit *edName;
    QComboBox *cbKind;
    QTreeWidget *lvList;
    QTabWidget *pcMain;
    QWidget *tsHead;
    QMenu *mDatei;
    QAction *mSpeichern, *mBeenden, *acSave;
    QList<QLabel *> panels;
};

const QStringList EnglishFile = {
    u"; written by hand, not sorted"_s,
    u"fMain\tStatusBar1Panel10\tField 10"_s,
    u"fMain\tmSpeichern\t&Save\t\tStrg+E"_s,
    u"fMain\tbtOK\tOK\tAccepts the input"_s,
    u"fMain\tbtCancel\tCancel"_s,
    u"fMain\tlbName\tName:"_s,
    u"fMain\tedName\t\tName of the creditor"_s,
    u"fMain\tcbKind_Item_2\tG/L account"_s,
    u"fMain\tcbKind_Item_0\tCreditor"_s,
    u"fMain\tmDatei\t&File"_s,
    u"fMain\tlvListCol01\tName"_s,
    u"fMain\tlvListCol00\tAccount"_s,
    u"fMain\tfMain\tInvoice book"_s,
    u"fMain\ttbMain_acSave\tSave\tSave the voucher"_s,
    u"fMain\ttsHead\tHead"_s,
    u"   "_s,
    u";fMain\tmBeenden\tExit"_s,
};

// The fMain entries repeat the texts the form is built with, so switching back to German restores
// them. Each line is an entry: a test takes size() as the number of entries, and a comment or a
// blank line added here would break that count.
const QStringList GermanFile = {
    u"fMain\tfMain\tRechnungsbuch"_s,
    u"fMain\tbtCancel\tAbbrechen\tVerwirft die Eingaben"_s,
    u"fMain\tbtOK\tOK\tÜbernimmt die Eingaben"_s,
    u"fMain\tcbKind_Item_0\tKreditor"_s,
    u"fMain\tcbKind_Item_2\tSachkonto"_s,
    u"fMain\tedName\t\tName des Kreditors"_s,
    u"fMain\tlbName\tName:"_s,
    u"fMain\tlvListCol00\tKonto"_s,
    u"fMain\tlvListCol01\tName"_s,
    u"fMain\tmDatei\t&Datei"_s,
    u"fMain\tmSpeichern\t&Speichern\t\tCtrl+S"_s,
    u"fMain\tStatusBar1Panel10\tFeld 10"_s,
    u"fMain\ttbMain_acSave\tSpeichern\tBeleg speichern"_s,
    u"fMain\ttsHead\tKopf"_s,
    u"uPhrases\tsKnown\tBekannter Satz"_s,
};

class TranslatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = TestSupport::FreshDir(u"translator"_s);
        // The base is a path without extension. Each language adds its own, as file() does for the
        // tests.
        SetLanguageFileBase(dir + u"/lumerant"_s);
    }

    QString file(const QString &ext) const { return dir + u"/lumerant"_s + ext; }

    QString dir;
};

} // namespace

TEST_F(TranslatorTest, ReadsLinesWithMissingFieldsAndSkipsComments)
{
    writeLanguageFile(file(u".ENG"_s),
                      {u"; Kommentar"_s, u""_s, u"fMain\tbtOK\tOK"_s, u";fMain\tbtNo\tNo"_s,
                       u"  fMain\tlbSize\tGröße\tMaß\tF3"_s});
    // The file is written before the language is chosen, so that the list read next can hold its
    // entries.
    SetGlobalLanguageID(English);
    TTranlatorList &list = TranslatorCache();
    // Two of the five lines count: btOK, which stops after the caption, and lbSize, which is
    // indented. The comment, the empty line and the line commented out are dropped.
    ASSERT_EQ(list.Count(), 2);
    const TTranlatorListItem &ok = list.Items(list.FindTranslation(u"fMain"_s, u"btOK"_s));
    EXPECT_EQ(ok.Caption, u"OK"_s);
    EXPECT_TRUE(ok.Hint.isEmpty());
    EXPECT_TRUE(ok.Shortcut.isEmpty());
    EXPECT_EQ(list.FindTranslation(u"fMain"_s, u"btNo"_s), -1);
    const TTranlatorListItem &size = list.Items(list.FindTranslation(u"fMain"_s, u"lbSize"_s));
    EXPECT_EQ(size.Caption, u"Größe"_s) << "Windows-1252 text";
    EXPECT_EQ(size.Hint, u"Maß"_s);
    EXPECT_EQ(size.Shortcut, u"F3"_s);
}

TEST_F(TranslatorTest, AnUnsortedFileIsFoundEntryByEntry)
{
    writeLanguageFile(file(u".ENG"_s), EnglishFile);
    SetGlobalLanguageID(English);
    TTranlatorList &list = TranslatorCache();
    const int count = list.Count();
    EXPECT_EQ(count, 14);
    for (const QString &line : EnglishFile) {
        const QStringList fields = line.split(u'\t');
        // The line of blanks splits into one field and is skipped by the size. The commented
        // mBeenden line has three fields, so it needs the check for the semicolon.
        if (fields.size() < 3 || line.startsWith(u';'))
            continue;
        const int index = list.FindTranslation(fields[0], fields[1]);
        ASSERT_GE(index, 0) << fields[1].toStdString();
        // No entry has "?" as its caption, so a lookup that merely handed back the caption passed
        // in would be noticed. For edName the expected answer is the empty caption of the file.
        QString caption = u"?"_s, hint, shortcut;
        EXPECT_EQ(list.Translate(fields[0], fields[1], caption, hint, shortcut), fields[2]);
    }
    EXPECT_EQ(list.Count(), count) << "nothing found twice or learned again";
    // Strictly less than zero means both that the list is sorted and that no key occurs twice.
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LT(CompareTranslatorItems(list.Items(i - 1), list.Items(i)), 0);
    // keys differ by case
    EXPECT_EQ(list.FindTranslation(u"fmain"_s, u"btOK"_s), -1);
    EXPECT_EQ(list.FindTranslation(u"fMain"_s, u"btok"_s), -1);
}

TEST_F(TranslatorTest, DuplicateKeysKeepTheFirstLine)
{
    writeLanguageFile(file(u".ENG"_s),
                      {u"fMain\tbtOK\tFirst"_s, u"fA\tx\ty"_s, u"fMain\tbtOK\tSecond"_s});
    SetGlobalLanguageID(English);
    // Three lines hold two different keys. The two btOK lines are not neighbours in the file, so
    // comparing a line with the one before it would not find the duplicate.
    EXPECT_EQ(TranslatorCache().Count(), 2);
    EXPECT_EQ(
        TranslatorCache().Items(TranslatorCache().FindTranslation(u"fMain"_s, u"btOK"_s)).Caption,
        u"First"_s);
}

TEST_F(TranslatorTest, AFailedWriteNamesTheLanguageFileAndKeepsIt)
{
    writeLanguageFile(file(u".ENG"_s), {u"fMain\tbtOK\tOK"_s});
    const QByteArray before = TestSupport::ReadFile(file(u".ENG"_s));
    SetGlobalLanguageID(English);
    // Has to be alive while WriteToFile runs, because it makes the replacement of the file fail at
    // the given step.
    TestSupport::FailingReplacement failing(Platform::TReplaceStep::TemporaryWritten);
    try {
        TranslatorCache().WriteToFile(file(u".ENG"_s));
        // ADD_FAILURE records the error and goes on, where FAIL would return, so the comparison of
        // the file's bytes after the catch still takes place.
        ADD_FAILURE() << "written";
    } catch (const EWriteError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"Die Sprachdatei "_s + file(u".ENG"_s)))
            << e.Message().toStdString();
    }
    EXPECT_EQ(TestSupport::ReadFile(file(u".ENG"_s)), before);
}

TEST_F(TranslatorTest, LanguageFilesByLanguage)
{
    // No language file exists yet when the loop runs, so the expected names are simply the base
    // plus the extension. An id without a row of its own, here 0x0410, shares row 0 and ".def"
    // with language 0.
    const struct
    {
        int id;
        const char16_t *ext;
        int row;
    } cases[] = {{0, u".def", 0},      {German, u".DEU", 1}, {English, u".ENG", 2},
                 {0x0413, u".NLD", 3}, {0x040C, u".FRS", 4}, {0x0410, u".def", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(LanguageIndex(c.id), c.row) << c.id;
        EXPECT_EQ(LanguageFileName(c.id), file(QString::fromUtf16(c.ext))) << c.id;
    }
    // Italian has no row of its own: its texts come from the ".def" file
    writeLanguageFile(file(u".def"_s), {u"fMain\tbtOK\tVa bene"_s});
    SetGlobalLanguageID(0x0410);
    EXPECT_EQ(TranslatorCache().Count(), 1);

    // a file from Windows may come in other letter cases
    QFile::remove(file(u".ENG"_s));
    // Only this spelling is in the folder now, different in base and extension. The function has
    // to return the name as found on disk, not the one it put together.
    writeLanguageFile(dir + u"/LUMERANT.eng"_s, {u"fMain\tbtOK\tOkay"_s});
    EXPECT_EQ(LanguageFileName(English), dir + u"/LUMERANT.eng"_s);
    SetGlobalLanguageID(English);
    EXPECT_EQ(TranslatorCache().Count(), 1);
}

TEST_F(TranslatorTest, FormIsTranslatedFromTheFileAndBack)
{
    writeLanguageFile(file(u".ENG"_s), EnglishFile);
    writeLanguageFile(file(u".DEU"_s), GermanFile);
    MainForm form;
    auto *translator = new TTranslator(&form);
    EXPECT_EQ(translator->FormID(), u"fMain"_s);
    // A new translator takes the texts the form was built with as German, before any language has
    // been chosen.
    EXPECT_EQ(translator->LocalLanguageID(), German);

    // One message changes the global language, the translator's own language and the form's texts.
    // WParam 1 switches without writing a file, WParam 0 writes the collected texts first. The
    // result 0 does not prove that somebody handled the message: the removal test gets 0 without a
    // translator too.
    EXPECT_EQ(SendFormMessage(&form, UM_SetLanguage, 1, English), 0);
    EXPECT_EQ(GlobalLanguageID(), English);
    EXPECT_EQ(translator->LocalLanguageID(), English);
    EXPECT_EQ(form.windowTitle(), u"Invoice book"_s);
    EXPECT_EQ(form.btOK->toolTip(), u"Accepts the input"_s);
    EXPECT_EQ(form.btCancel->text(), u"Cancel"_s);
    EXPECT_EQ(form.btCancel->toolTip(), u"Verwirft die Eingaben"_s)
        << "an entry without hint keeps the control's";
    EXPECT_EQ(form.edName->toolTip(), u"Name of the creditor"_s);
    EXPECT_EQ(form.edName->text(), u"Meier"_s) << "an edit's text is data";
    EXPECT_EQ(form.cbKind->itemText(0), u"Creditor"_s);
    EXPECT_EQ(form.cbKind->itemText(2), u"G/L account"_s);
    EXPECT_EQ(form.cbKind->currentIndex(), 2);
    EXPECT_EQ(form.mDatei->title(), u"&File"_s);
    EXPECT_EQ(form.mSpeichern->text(), u"&Save"_s);
    // The file says "Strg+E", with the German name of the key, and the result is still Ctrl+E.
    EXPECT_EQ(form.mSpeichern->shortcut(), QKeySequence(u"Ctrl+E"_s));
    EXPECT_EQ(form.lvList->headerItem()->text(0), u"Account"_s);
    EXPECT_EQ(form.panels[10]->text(), u"Field 10"_s);
    EXPECT_EQ(form.acSave->text(), u"Save"_s);
    EXPECT_EQ(form.acSave->toolTip(), u"Save the voucher"_s);
    EXPECT_EQ(form.pcMain->tabText(0), u"Head"_s);
    EXPECT_EQ(form.Label1->text(), u"Label1"_s);

    // what the file lacks is learned, with what the control shows
    TTranlatorList &list = TranslatorCache();
    // The file has a btCancel entry without hint. The walk completes that entry with the control's
    // tooltip instead of leaving the field empty.
    const int cancel = list.FindTranslation(u"fMain"_s, u"btCancel"_s);
    ASSERT_GE(cancel, 0);
    EXPECT_EQ(list.Items(cancel).Hint, u"Verwirft die Eingaben"_s);
    ASSERT_GE(list.FindTranslation(u"fMain"_s, u"StatusBar1Panel00"_s), 0);
    // The file names the items 0 and 2 only. Item 1 kept its German text on the form and was
    // learned with it.
    EXPECT_EQ(list.Items(list.FindTranslation(u"fMain"_s, u"cbKind_Item_1"_s)).Caption,
              u"Debitor"_s);
    EXPECT_GE(list.FindTranslation(u"fMain"_s, u"mBeenden"_s), 0);
    EXPECT_EQ(list.FindTranslation(u"fMain"_s, u"Label1"_s), -1) << "a caption that is the name";

    // The texts checked from here on all have an entry in GermanFile. A text the file lacks would
    // have nothing to bring it back.
    SendFormMessage(&form, UM_SetLanguage, 1, German);
    EXPECT_EQ(form.windowTitle(), u"Rechnungsbuch"_s);
    EXPECT_EQ(form.btOK->toolTip(), u"Übernimmt die Eingaben"_s);
    EXPECT_EQ(form.btCancel->text(), u"Abbrechen"_s);
    EXPECT_EQ(form.cbKind->itemText(2), u"Sachkonto"_s);
    EXPECT_EQ(form.mDatei->title(), u"&Datei"_s);
    EXPECT_EQ(form.mSpeichern->shortcut(), QKeySequence(u"Ctrl+S"_s));
    EXPECT_EQ(form.lvList->headerItem()->text(0), u"Konto"_s);
    EXPECT_EQ(form.panels[10]->text(), u"Feld 10"_s);
    EXPECT_EQ(form.pcMain->tabText(0), u"Kopf"_s);
    EXPECT_FALSE(QFile::exists(file(u".def"_s)));
}

TEST_F(TranslatorTest, LanguageZeroChangesNothingAndLearnsNothing)
{
    MainForm form;
    TTranslator translator(&form);
    EXPECT_EQ(translator.TranslatePhrase(u"uPhrases"_s, u"sNeu"_s, u"Neuer Text"_s),
              u"Neuer Text"_s);
    // This check has to come before Translate(), which moves the global language from 0 to German.
    EXPECT_EQ(TranslatorCache().Count(), 0);
    translator.Translate();
    EXPECT_EQ(translator.LocalLanguageID(), German);
    EXPECT_EQ(GlobalLanguageID(), German) << "the walk sets the form's language";
}

TEST_F(TranslatorTest, PhrasesAreLearnedAndWrittenOnRequest)
{
    writeLanguageFile(file(u".DEU"_s), GermanFile);
    writeLanguageFile(file(u".ENG"_s), EnglishFile);
    MainForm form;
    TTranslator translator(&form);
    SetGlobalLanguageID(German);
    // The caption passed in differs from the one in the file, so the result shows that the file's
    // text wins.
    EXPECT_EQ(translator.TranslatePhrase(u"uPhrases"_s, u"sKnown"_s, u"alt"_s),
              u"Bekannter Satz"_s);
    // The file lacks this phrase, so the caption comes back unchanged and is added to the list,
    // ready for the next write.
    EXPECT_EQ(translator.TranslatePhrase(u"uPhrases"_s, u"sNeu"_s, u"Schließen?"_s),
              u"Schließen?"_s);

    // WParam 0: the collected texts of the language in use go to its file first
    SendFormMessage(&form, UM_SetLanguage, 0, English);
    const QByteArray written = readBytes(file(u".DEU"_s));
    // Splitting at the line feed leaves the carriage return at the end of each piece, which is why
    // the expected lines below end in "\r".
    const QList<QByteArray> lines = written.split('\n');
    // Protects the fixed indexes below, the highest of which is 17.
    ASSERT_GT(lines.size(), 19);
    EXPECT_EQ(lines[0], Cp1252::fromUnicode(u"; Sprachdatei für die TTranslator Komponent\r"_s));
    EXPECT_EQ(lines[7], QByteArray(";   [Form]TAB[Item]TAB[Caption]TAB[Hint]TAB[Shortcut]\r"));
    EXPECT_EQ(lines[17], QByteArray("; \r"));
    // Three tabs follow the caption: one before the empty hint, one before the empty shortcut and
    // one that closes the line.
    EXPECT_TRUE(
        written.contains(Cp1252::fromUnicode(u"\r\nuPhrases\tsNeu\tSchließen?\t\t\t\r\n"_s)));
    EXPECT_TRUE(written.contains("\r\nfMain\tmSpeichern\t&Speichern\t\tCtrl+S\t\r\n"));
    // The switch with WParam 0 leaves the flag off once its write is done.
    EXPECT_FALSE(LanguageFileWritable());

    EXPECT_EQ(GlobalLanguageID(), English);
    EXPECT_EQ(form.windowTitle(), u"Invoice book"_s);

    // the file read back holds what the list held: the file's entries and the new phrase
    TTranlatorList reread;
    reread.LoadFromFile(file(u".DEU"_s));
    // 15 entries from the file and sNeu make 16. The form had not been walked in German before the
    // message, so none of its other texts, such as mBeenden, got into the list.
    EXPECT_EQ(reread.Count(), GermanFile.size() + 1);
    EXPECT_GE(reread.FindTranslation(u"uPhrases"_s, u"sNeu"_s), 0);
}

TEST_F(TranslatorTest, TextsWithTabsOrLineBreaksKeepTheFileReadable)
{
    SetGlobalLanguageID(German);
    // A tab left in the caption would shift the fields after it, and a line break would cut the
    // entry in two.
    QString caption = u"Zeile 1\r\nZeile\t2"_s, hint, shortcut;
    TranslatorCache().Translate(u"fMain"_s, u"mmInfo"_s, caption, hint, shortcut);
    // The assignment inside the argument list passes the same variable on with its new text.
    TranslatorCache().Translate(u"fMain"_s, u"zLast"_s, caption = u"Ende"_s, hint, shortcut);
    // The flag is global, so it is raised just for this write and taken back right after it.
    SetLanguageFileWritable(true);
    TranslatorCache().WriteToFile();
    SetLanguageFileWritable(false);

    TTranlatorList reread;
    reread.LoadFromFile(file(u".DEU"_s));
    ASSERT_EQ(reread.Count(), 2);
    // Each special character becomes one blank: two for CR LF, one for the tab. mmInfo sorts
    // before zLast and is therefore item 0.
    EXPECT_EQ(reread.Items(0).Caption, u"Zeile 1  Zeile 2"_s);
    EXPECT_EQ(reread.Items(1).Caption, u"Ende"_s);
}

TEST_F(TranslatorTest, SwitchingLanguageWithoutWriteRequestWritesNothing)
{
    writeLanguageFile(file(u".DEU"_s), GermanFile);
    const QByteArray before = readBytes(file(u".DEU"_s));
    MainForm form;
    TTranslator translator(&form);
    SetGlobalLanguageID(German);
    // This learned phrase makes the list differ from the file. Without it, unchanged bytes would
    // not show whether a write had taken place.
    translator.TranslatePhrase(u"uPhrases"_s, u"sNeu"_s, u"Neu"_s);
    SendFormMessage(&form, UM_SetLanguage, 1, English);
    EXPECT_EQ(readBytes(file(u".DEU"_s)), before);
}

TEST_F(TranslatorTest, WriteErrorsReachTheUserAndLoseNothing)
{
    writeLanguageFile(file(u".DEU"_s), GermanFile);
    MainForm form;
    TTranslator translator(&form);
    SetGlobalLanguageID(German);
    // The base changes after the German list was set up. The list keeps its texts, while the file
    // to be written now lies in the missing folder.
    SetLanguageFileBase(dir + u"/fehlt/lumerant"_s); // a folder that is not there
    SendFormMessage(&form, UM_SetLanguage, 0, English);
    // The error arrives as a message to the user and does not leave SendFormMessage as an
    // exception.
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(u"Die Sprachdatei"_s));
    EXPECT_EQ(GlobalLanguageID(), German) << "the language stays when its texts could not be kept";
    EXPECT_GE(TranslatorCache().FindTranslation(u"uPhrases"_s, u"sKnown"_s), 0);
    // The flag is off after a failed write as well, not only after a successful one.
    EXPECT_FALSE(LanguageFileWritable());
}

TEST_F(TranslatorTest, TranslatorFuncWithAndWithoutCache)
{
    MainForm form;
    TTranslator translator(&form);
    QStringList asked;
    QList<TModes> modes;
    // The function returns the new caption and changes the hint through its reference. Only btOK
    // gets a new hint here, built from the language number in base 16.
    translator.SetTranslatorFunc([&](TTranslator *, int language, const QString &formID,
                                     const QString &itemID, const QString &caption, QString &hint,
                                     QString &, TModes mode) {
        EXPECT_EQ(formID, u"fMain"_s);
        asked << itemID;
        modes << mode;
        if (itemID == u"btOK"_s)
            hint = u"hint %1"_s.arg(language, 0, 16);
        return caption.toUpper();
    });
    translator.SetUseCache(true);
    translator.Translate();
    EXPECT_EQ(form.btCancel->text(), u"ABBRECHEN"_s);
    EXPECT_EQ(form.btOK->toolTip(), u"hint 407"_s);
    const int first = asked.size();
    EXPECT_GT(first, 10);
    EXPECT_FALSE(asked.contains(u"Label1"_s));

    asked.clear();
    // The German text is put back so that the next walk has something to change. As the function
    // is not asked again, "ABBRECHEN" can only come from the cached answer.
    form.btCancel->setText(u"Abbrechen"_s);
    translator.Translate();
    EXPECT_TRUE(asked.isEmpty()) << "answers come from the cache";
    EXPECT_EQ(form.btCancel->text(), u"ABBRECHEN"_s);

    translator.SaveTranslation();
    EXPECT_EQ(asked.size(), first) << "saving asks for every item";
    // modes is not cleared together with asked, so it still holds the calls of the first walk. Its
    // last entries, as many as first says, belong to the save.
    EXPECT_TRUE(
        std::all_of(modes.end() - first, modes.end(), [](TModes m) { return m == tmoSave; }));
    EXPECT_EQ(translator.Mode(), tmoTranslate);

    // another language empties the cache: the event is asked again
    asked.clear();
    // Setting another language walks the form by itself; no call of Translate() is needed.
    translator.SetLocalLanguageID(English);
    EXPECT_EQ(asked.size(), first);

    // WParam 0 with an event: the form is walked in save mode
    asked.clear();
    SendFormMessage(&form, UM_SetLanguage, 0, English);
    EXPECT_EQ(asked.size(), first);
    // After the message the translator stays in save mode, whereas SaveTranslation() above went
    // back to tmoTranslate.
    EXPECT_EQ(translator.Mode(), tmoSave);
}

TEST_F(TranslatorTest, TagMasksChooseTheControls)
{
    writeLanguageFile(file(u".ENG"_s), EnglishFile);
    MainForm form;
    TTranslator translator(&form);
    // With the exclude mask 4 the button tagged 4 is passed over and the one tagged 2 is
    // translated. The include mask 4 further down turns this round.
    form.btOK->setProperty("tag", 4);
    form.btCancel->setProperty("tag", 2);
    translator.SetTagMaskExclude(4);
    translator.SetLocalLanguageID(English);
    EXPECT_EQ(form.btOK->toolTip(), u"Übernimmt die Eingaben"_s);
    EXPECT_EQ(form.btCancel->text(), u"Cancel"_s);

    translator.SetTagMaskExclude(0);
    translator.SetTagMaskInclude(4);
    // Back to German, so that the second walk passing over this button can be seen.
    form.btCancel->setText(u"Abbrechen"_s);
    translator.SetMode(tmoSave); // walks again although the language is the same
    translator.SetLocalLanguageID(English);
    EXPECT_EQ(form.btOK->toolTip(), u"Accepts the input"_s);
    EXPECT_EQ(form.btCancel->text(), u"Abbrechen"_s);
    EXPECT_EQ(form.windowTitle(), u"Invoice book"_s) << "the form itself always";
}

TEST_F(TranslatorTest, DisabledTranslatorChangesNoText)
{
    writeLanguageFile(file(u".ENG"_s), EnglishFile);
    MainForm form;
    TTranslator translator(&form);
    translator.SetEnabled(false);
    translator.SetLocalLanguageID(English);
    EXPECT_EQ(form.windowTitle(), u"Rechnungsbuch"_s);
    SetGlobalLanguageID(English);
    // The English file does have btOK with the caption "OK", yet a disabled translator hands back
    // the text it was given.
    EXPECT_EQ(translator.TranslatePhrase(u"fMain"_s, u"btOK"_s, u"x"_s), u"x"_s);
}

TEST_F(TranslatorTest, FieldLabelsOfDatasets)
{
    // The key of a field is the dataset's name, a dot and the field's name.
    writeLanguageFile(file(u".ENG"_s), {u"fMain\tqryRechnungen.BETRAG\tAmount"_s});
    MainForm form;
    TMemDataSet data({{u"BETRAG"_s, ftFloat, 0}, {u"KONTO"_s, ftInteger, 0}});
    data.SetName(u"qryRechnungen"_s);
    data.Open();
    ASSERT_EQ(data.FieldCount(), 2);
    // KONTO gets a label different from its field name and has no entry in the file. It is the
    // field expected to be learned at the end.
    data.FieldByName(u"KONTO"_s).SetDisplayLabel(u"Konto"_s);
    TTranslator translator(&form);
    translator.AddDataSet(&data);
    translator.SetLocalLanguageID(English);
    EXPECT_EQ(data.FieldByName(u"BETRAG"_s).DisplayLabel(), u"BETRAG"_s)
        << "fields only on request";
    translator.SetTranslateTFields(true);
    // The language is already English, so it takes the change of mode to make the next call walk
    // again.
    translator.SetMode(tmoSave);
    translator.SetLocalLanguageID(English);
    EXPECT_EQ(data.FieldByName(u"BETRAG"_s).DisplayLabel(), u"Amount"_s);
    EXPECT_GE(TranslatorCache().FindTranslation(u"fMain"_s, u"qryRechnungen.KONTO"_s), 0);
}

TEST_F(TranslatorTest, OtherFormsFollowWhenActivated)
{
    writeLanguageFile(file(u".ENG"_s), EnglishFile);
    MainForm first;
    TTranslator firstTranslator(&first);
    // The number at the end is dropped from the form ID, so both forms share the entries under
    // fMain.
    MainForm second(u"fMain_1"_s);
    TTranslator secondTranslator(&second);
    EXPECT_EQ(secondTranslator.FormID(), u"fMain"_s);

    second.show();
    // A translator catches up with the global language when its window is activated, so the test
    // has to wait for the real activation and stops if none comes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_EQ(secondTranslator.LocalLanguageID(), 0) << "the first activation follows language 0";
    EXPECT_EQ(second.windowTitle(), u"Rechnungsbuch"_s);

    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    SendFormMessage(&first, UM_SetLanguage, 1, English);
    EXPECT_EQ(first.btCancel->text(), u"Cancel"_s);
    // The second form is not active during the switch and keeps its German texts until it is
    // activated below.
    EXPECT_EQ(second.btCancel->text(), u"Abbrechen"_s);

    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_EQ(secondTranslator.LocalLanguageID(), English);
    EXPECT_EQ(second.btCancel->text(), u"Cancel"_s);
}

TEST_F(TranslatorTest, PlacementAndRemoval)
{
    // An object without a form above it is refused by the constructor with an exception.
    QObject plain;
    try {
        TTranslator translator(&plain);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(
            e.Message(),
            u"TTranslator has to be placed on a TForm or an a TComponent belonging to a TForm"_s);
    }
    MainForm form;
    // placed on a control of the form: the form is found through the owners
    auto *translator = new TTranslator(form.btOK);
    EXPECT_EQ(translator->Form(), &form);
    delete translator;
    writeLanguageFile(file(u".ENG"_s), EnglishFile);
    EXPECT_EQ(SendFormMessage(&form, UM_SetLanguage, 1, English), 0);
    // The deleted translator no longer receives the form's messages. The check needs the language
    // to be 0 at the start, since this test never chooses one itself.
    EXPECT_EQ(GlobalLanguageID(), 0) << "nobody listens any more";
    // QEvent::User is 1000, so the message travels as event type 2025.
    EXPECT_EQ(FormMessageType(UM_SetLanguage), QEvent::Type(QEvent::User + 1025));
}

TEST(TranslatorNames, NormalizeFormID)
{
    // The cases fix what counts as a number to be dropped. "fMain_12" loses digits and underscore,
    // "fAb_x3" only the digit, while "fStep2" has no underscore and "f_" no digits, so both stay
    // whole.
    const struct
    {
        const char16_t *name;
        const char16_t *id;
    } cases[] = {{u"fMain_1", u"fMain"},
                 {u"fMain_12", u"fMain"},
                 {u"fStep2", u"fStep2"},
                 {u"fAb_x3", u"fAb_x"},
                 {u"fMain", u"fMain"},
                 {u"f_", u"f_"},
                 {u"", u""}};
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeFormID(QString::fromUtf16(c.name)), QString::fromUtf16(c.id))
            << QString::fromUtf16(c.name).toStdString();
}

TEST(TranslatorNames, ShortcutTexts)
{
    // German and English key names are both read. In "Strg++" the first plus separates and the
    // second is the key itself; a text that names no key gives an empty shortcut.
    const struct
    {
        const char16_t *text;
        QKeySequence shortcut;
    } cases[] = {
        {u"Ctrl+S", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {u"Strg+S", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {u"Umschalt+Entf", QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {u"Strg++", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {u"F3", QKeySequence(Qt::Key_F3)},
        {u"Alt+X", QKeySequence(Qt::ALT | Qt::Key_X)},
        {u"", QKeySequence()},
        {u"Quatsch", QKeySequence()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToShortCut(QString::fromUtf16(c.text)), c.shortcut)
            << QString::fromUtf16(c.text).toStdString();
    // The way back writes the English name, so a shortcut read as "Strg+S" comes out as "Ctrl+S".
    EXPECT_EQ(ShortCutToText(QKeySequence(Qt::CTRL | Qt::Key_S)), u"Ctrl+S"_s);
    EXPECT_EQ(ShortCutToText(QKeySequence()), QString());
}

// The translator fits the master data's phrase hook: a phrase its language file has is
// translated, one it lacks stays German.
TEST(TranslatorPhrasesTest, TranslatesTheMasterDataPhrasesItsLanguageFileHas)
{
    // There is no fixture here, so the test sets its own folder and base name.
    const QString dir = TestSupport::FreshDir(u"phrases"_s);
    SetLanguageFileBase(dir + u"/lumerant"_s);
    {
        // The block closes the file at its end, so that its content is on disk before the language
        // is chosen.
        QFile f(dir + u"/lumerant.ENG"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1252::fromUnicode(u"uQvPhrases\trsGeraete\tDevices\r\n"
                                    u"uQvPhrases\trsKreditoren\tCreditors\r\n"_s));
    }
    SetGlobalLanguageID(English);
    // A plain QWidget is enough as the owner; it need not be a main window.
    QWidget owner;
    owner.setObjectName(u"fKontenselektion"_s);
    TTranslator translator(&owner);
    {
        // The hook is global and holds a reference to the local translator, so it must not outlive
        // it.
        PhraseTranslator() = [&translator](const QString &form, const QString &item,
                                           const QString &caption) {
            return translator.TranslatePhrase(form, item, caption);
        };
        // Empties the hook at the end of the block, while the translator still exists, even if
        // something in between throws.
        const auto restore = qScopeGuard([] { PhraseTranslator() = {}; });
        EXPECT_EQ(PhraseGeraete(), u"Devices"_s);
        EXPECT_EQ(PhraseKreditoren(), u"Creditors"_s);
        // The file has no entry for this phrase or the next, so both come back in German.
        EXPECT_EQ(PhraseAuftraege(), u"Aufträge"_s);
        EXPECT_EQ(PhraseWZMengeAusUmlage(), u"Menge aus Umlage"_s);
    }
    // With the hook empty again the phrase is the German one, although the language is still
    // English.
    EXPECT_EQ(PhraseGeraete(), u"Geräte"_s);
}
