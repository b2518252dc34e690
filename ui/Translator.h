#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QKeySequence>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class QWidget;

// Switches the visible texts of a form to another language at run time. Translations
// come from a tab-separated language file next to the program (held in TranslatorCache)
// or from the host form's TranslatorFunc. Texts not yet in the file are learned, so the
// file can be written out and handed to a translator.

enum TModes { tmoTranslate, tmoSave };

class TTranlatorListItem
{
public:
    QString FormID;
    QString ItemID;
    QString Caption;
    QString Hint;
    QString Shortcut; // text form ("Ctrl+S")

    void Assign(const TTranlatorListItem &fromItem) { *this = fromItem; }
};

// Ordinal and case-sensitive, by FormID, then ItemID.
int CompareTranslatorItems(const TTranlatorListItem &item1, const TTranlatorListItem &item2);

// The entries, kept in the order of CompareTranslatorItems; owns its items.
class TTranlatorList
{
public:
    int Count() const { return int(m_items.size()); }
    TTranlatorListItem &Items(int index) const { return *m_items.at(size_t(index)); }
    void Clear() { m_items.clear(); }

    int FindTranslation(const QString &formID, const QString &itemID) const;
    // Known key: caption, and hint and shortcut where the entry has them (an empty one
    // in the entry learns the caller's). Unknown key: learned as given.
    QString Translate(const QString &formID, const QString &itemID, QString &caption, QString &hint,
                      QString &shortcut);
    // Inserts in key order; an entry with the same key is replaced.
    void Add(const TTranlatorListItem &item);

    // The language file of the global language (nothing for language 0). Reading stops
    // silently at the first error; the lines need not be sorted.
    void LoadFromFile();
    void LoadFromFile(const QString &fileName);
    // Only while LanguageFileWritable is set and the global language is not 0. Raises
    // EWriteError when the file cannot be written.
    void WriteToFile();
    void WriteToFile(const QString &fileName);

private:
    // Index of the key, or -1 with insertAt set to where it belongs.
    int Search(const QString &formID, const QString &itemID, int &insertAt) const;
    void SortAndDropDuplicates();

    std::vector<std::unique_ptr<TTranlatorListItem>> m_items;
};

// The one process-wide list.
TTranlatorList &TranslatorCache();

// 0 = no translation from a file. A different value first writes the file of the old
// language (only while LanguageFileWritable is set), then loads the new one.
int GlobalLanguageID();
void SetGlobalLanguageID(int languageID);
bool LanguageFileWritable();
void SetLanguageFileWritable(bool writable);

// Row of the language table (0 for ids not in it) and its file extension.
int LanguageIndex(int languageID);
QString LanguageExtension(int languageID);
// The program's file name with the extension of the language, in the program's folder;
// an existing file is found in any letter case.
QString LanguageFileName(int languageID);
// Folder and base name of the language files (default: the program's own); tests
// point it elsewhere. Empty = the default.
void SetLanguageFileBase(const QString &pathWithoutExtension);

// 'fMain_1' -> 'fMain' (a second instance of a form); names without "_" stay.
QString NormalizeFormID(const QString &name);

// The shortcut texts of the language file; Windows texts ("Strg+S", "Entf") are read too.
// An empty text or one that names no key gives an empty sequence.
QString ShortCutToText(const QKeySequence &shortcut);
QKeySequence TextToShortCut(const QString &text);

// Back to the start state: language 0, empty list, not writable (tests).
void ResetTranslatorState();

class TTranslator : public QObject
{
    Q_OBJECT

public:
    using TTranslatorFunc = std::function<QString(
        TTranslator *sender, int language, const QString &formID, const QString &itemID,
        const QString &caption, QString &hint, QString &shortcut, TModes mode)>;
    using TAfterTranslate = std::function<void(TTranslator *sender)>;

    // The first form among owner and its parents carries the translator; raises
    // Exception when there is none.
    explicit TTranslator(QObject *owner);
    ~TTranslator() override;

    QWidget *Form() const { return m_form; }

    int TagMaskInclude() const { return m_tagMaskInclude; }
    void SetTagMaskInclude(int mask) { m_tagMaskInclude = mask; }
    int TagMaskExclude() const { return m_tagMaskExclude; }
    void SetTagMaskExclude(int mask) { m_tagMaskExclude = mask; }
    void SetTranslatorFunc(TTranslatorFunc func) { m_translatorFunc = std::move(func); }
    bool TranslateTFields() const { return m_translateTFields; }
    void SetTranslateTFields(bool on) { m_translateTFields = on; }
    void SetAfterTranslate(TAfterTranslate handler) { m_afterTranslate = std::move(handler); }
    bool UseCache() const { return m_useCache; }
    void SetUseCache(bool on) { m_useCache = on; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }
    TModes Mode() const { return m_mode; }
    void SetMode(TModes mode) { m_mode = mode; }
    QString FormID() const { return m_formID; }
    void SetFormID(const QString &formID) { m_formID = NormalizeFormID(formID); }

    // The language the form shows; a new value re-translates the form.
    int LocalLanguageID() const { return m_localLanguageID; }
    void SetLocalLanguageID(int languageID);
    int GlobalLanguageID() const { return ::GlobalLanguageID(); }
    void SetGlobalLanguageID(int languageID) { ::SetGlobalLanguageID(languageID); }

    // Datasets of the form whose field labels are translated with TranslateTFields
    // (datasets are no children of the form here).
    void AddDataSet(TDataSet *dataSet);

    void Translate();
    void SaveTranslation();
    QString TranslatePhrase(const QString &formID, const QString &itemID, const QString &caption);
    QString TranslateItem(const QString &formID, const QString &itemID, const QString &caption,
                          QString &hint, QString &shortcut);
    bool IsTranslatable(const QObject *component) const;
    void ClearCache();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetLanguageMessage(qintptr wParam, qintptr lParam);
    void WalkChildren(QWidget *parent);
    void TranslateComponent(QWidget *widget);
    void TranslateMenu(const QList<QAction *> &actions);
    void TranslateDataSet(TDataSet *dataSet);

    QPointer<QWidget> m_form;
    QString m_formID;
    int m_tagMaskInclude = -1;
    int m_tagMaskExclude = 0;
    TTranslatorFunc m_translatorFunc;
    bool m_translateTFields = false;
    TAfterTranslate m_afterTranslate;
    bool m_useCache = false;
    bool m_enabled = true;
    int m_localLanguageID = 0x0407;
    TModes m_mode = tmoTranslate;
    std::vector<TDataSet *> m_dataSets;
    std::vector<QObject *> m_visitedMenus; // of the walk running now
};
