// Renders the master-data dialogs offscreen into PNG files, so their look can be checked
// without a display:  masterdata_gallery <folder> [name ...]
//
// The account selection dialog on each kind of tab (debtors, creditors, general ledger),
// its cost-object and value-line variants, and the column chooser as the dialog opens it.
// The lists are made up here; nothing reads a database.
#include "GalleryRun.h"
#include "foundation/uRegistry.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "masterdata/uQvPhrases.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "screenshots/GalleryFrame.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QListWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds invented account lists, opens the selection dialogs on them and grabs each one as an
// image. The lists travel through global accessors such as AuswahlKSTListen(), which fillLists
// fills and the two picker subclasses read, so no dialog receives its data as an argument. Each
// gallery entry holds a function that creates its dialog when called. The registry, the fixed
// clock, the lists and the stored column layouts must therefore all be in place before main hands
// the entries to WriteGalleryEntries.
struct Account
{
    int number;
    const char16_t *name;
    const char16_t *matchcode;
};

// Replaces the contents of the list, so a second call does not append to the first. The kind goes
// into Satzart and also into the leading digits of the account number.
void fill(TKontenList &list, int kind, const std::vector<Account> &accounts)
{
    list.Clear();
    for (const Account &a : accounts) {
        auto item = std::make_unique<TKontenListItem>();
        item->Firmennummer = 1;
        item->Satzart = quint16(kind);
        // Kind and short number share one integer: kind 1 with 10008 gives 100010008, while kind 0
        // leaves 4930 as it is. Short numbers must stay below 100000000 or they would run into the
        // kind. Callers that preset an account need this combined number.
        item->Kontonummer = kind * 100000000 + a.number;
        item->Bezeichnung = QString::fromUtf16(a.name);
        item->Matchcode = QString::fromUtf16(a.matchcode);
        list.Add(std::move(item));
    }
}

// The lists of a small metalworking company.
void fillLists()
{
    // Static because the accessors below keep the addresses of these lists. As plain locals they
    // would be gone when this function returns, before the first dialog opens.
    static TKontenList sachkonten, debitoren, kreditoren;
    fill(sachkonten, 0,
         {{400, u"Technische Anlagen und Maschinen", u"MASCHINEN"},
          {1000, u"Kasse", u"KASSE"},
          {1200, u"Sparkasse Nürnberg", u"BANK"},
          {1400, u"Forderungen aus Lieferungen und Leistungen", u"FORD"},
          {1570, u"Abziehbare Vorsteuer 7 %", u"VST7"},
          {1576, u"Abziehbare Vorsteuer 19 %", u"VST19"},
          {1600, u"Verbindlichkeiten aus Lieferungen und Leistungen", u"VERB"},
          {1776, u"Umsatzsteuer 19 %", u"UST19"},
          {3400, u"Wareneingang 19 % Vorsteuer", u"WARENEING"},
          {4100, u"Löhne", u"LOEHNE"},
          {4120, u"Gehälter", u"GEHAELTER"},
          {4200, u"Raumkosten", u"RAUM"},
          {4210, u"Miete", u"MIETE"},
          {4500, u"Fahrzeugkosten", u"KFZ"},
          {4530, u"Laufende Kfz-Betriebskosten", u"KFZBETR"},
          {4600, u"Werbekosten", u"WERBUNG"},
          {4920, u"Telefon", u"TELEFON"},
          {4930, u"Bürobedarf", u"BUERO"},
          {4980, u"Sonstiger Betriebsbedarf", u"SONST"},
          {8400, u"Erlöse 19 % USt", u"ERLOES19"}});
    // locked all year: shown in red
    TKontenListItem *locked = sachkonten.Items(18);
    // Index 18 is the nineteenth row above, account 4980, so inserting a row before it moves the
    // lock to another account. The range has to contain the date that main gives to
    // SetNowProvider, 15 May 2024.
    locked->BuchSperrDatVon = EncodeDate(2024, 1, 1);
    locked->BuchSperrDatBis = EncodeDate(2099, 12, 31);
    fill(debitoren, 1,
         {{10001, u"Autohaus Lehmann GmbH", u"LEHMANN"},
          {10002, u"Bäckerei Friedrich Sommer", u"SOMMER"},
          {10003, u"Brauerei Zum Löwen KG", u"LOEWEN"},
          {10004, u"Dachdeckerei Hartmann", u"HARTMANN"},
          {10005, u"Elektro Vogt & Söhne", u"VOGT"},
          {10006, u"Fensterbau Krüger GmbH", u"KRUEGER"},
          {10007, u"Gemeinde Feucht, Bauamt", u"FEUCHT"},
          {10008, u"Hotel Alpenblick", u"ALPENBLICK"},
          {10009, u"Ingenieurbüro Weiß", u"WEISS"},
          {10010, u"Kunststofftechnik Ebner AG", u"EBNER"},
          {10011, u"Landmaschinen Huber", u"HUBER"},
          {10012, u"Metzgerei Schuster", u"SCHUSTER"},
          {10013, u"Nürnberger Stahlbau GmbH", u"NSTAHL"},
          {10014, u"Praxis Dr. Öztürk", u"OEZTUERK"}});
    fill(kreditoren, 2,
         {{70001, u"Stahlhandel Krämer KG", u"KRAEMER"},
          {70002, u"Schrauben-Müller GmbH", u"MUELLER"},
          {70003, u"Deutsche Telekom AG", u"TELEKOM"},
          {70004, u"Stadtwerke Nürnberg", u"STADTWERKE"},
          {70005, u"Bürowelt Schneider", u"SCHNEIDER"},
          {70006, u"Schweißtechnik Bauer", u"BAUER"},
          {70007, u"Autohaus Lehmann GmbH", u"LEHMANN"},
          {70008, u"Gase & Technik Hoffmann", u"HOFFMANN"},
          {70009, u"Versicherungskammer Bayern", u"VKB"},
          {70010, u"Werkzeug Wagner OHG", u"WAGNER"},
          {70011, u"Logistik Zimmermann", u"ZIMMERMANN"},
          {70012, u"Farben Fischer", u"FISCHER"}});
    // The accessors return references to pointers, so these assignments redirect them to the
    // static lists without copying an entry.
    AuswahlSachkonten() = &sachkonten;
    AuswahlDebitoren() = &debitoren;
    AuswahlKreditoren() = &kreditoren;

    auto &kst = AuswahlKSTListen();
    // Cost-object lists sit one index below their kind: kst[0] holds kind 1 and kst[3] holds kind
    // 4. Number 2100 here becomes 100002100, the value the kst-auswahl entry presets.
    fill(kst[0], 1,
         {{1000, u"Verwaltung", u"VERWALTUNG"},
          {1100, u"Buchhaltung und Controlling", u"BUCHHALTUNG"},
          {1200, u"Personal", u"PERSONAL"},
          {2000, u"Fertigung", u"FERTIGUNG"},
          {2100, u"Schweißerei", u"SCHWEISSEREI"},
          {2200, u"Montage", u"MONTAGE"},
          {3000, u"Vertrieb", u"VERTRIEB"},
          {3100, u"Außendienst Süd", u"AD-SUED"}});
    fill(kst[1], 2, {{10, u"Stahlbau", u"STAHLBAU"}, {20, u"Metallbau", u"METALLBAU"}});
    fill(kst[2], 3, {{1, u"Kran 1 Halle Nord", u"KRAN1"}, {2, u"Stapler 2", u"STAPLER2"}});
    fill(kst[3], 4, {{4711, u"Auftrag Müller, Hallentor", u"AUFTRAG4711"}});
    auto &wz = AuswahlWZListen();
    // Value-line lists use the same number for index and kind, unlike the cost objects. Kind 0
    // adds nothing, so 110 stays 110. Index 5 gets no rows here although TWZPicker has a tab for
    // it.
    fill(wz[0], 0,
         {{100, u"Materialkosten", u"MATERIAL"},
          {110, u"Löhne und Gehälter", u"LOEHNE"},
          {120, u"Energie", u"ENERGIE"},
          {130, u"Abschreibungen", u"AFA"}});
    fill(wz[1], 1, {{200, u"Betrag Mengenbewertung", u"MENGENBEWERTUNG"}});
    fill(wz[4], 4, {{400, u"KST/KTR Summe", u"KSTSUMME"}});
}

// A tab's stored layout (the columns a user has chosen).
void storeLayout(const QString &key, const QByteArray &raw)
{
    // The raw layout separates its parts with tab characters, so the control characters are
    // escaped, with '|' as the escape sign, before the text is stored as a setting.
    SetHKLocal(SelektionSection(), key, EscapeCtrlCharsAnsi(raw, '|'));
}

// Turns the account dialog into the cost-object picker by changing its state after creation; the
// constructor just forwards its arguments.
class TKSTPicker : public TfKontenselektion
{
public:
    TKSTPicker(TCreateKey key, QWidget *owner, TFirmenListItem *firma, TValidLists valid, int page)
        : TfKontenselektion(key, owner, firma, valid, page)
    {}

protected:
    void FormCreate() override
    {
        // The base class runs first, so the title, type, registry key and tabs set below replace
        // what it set up. Called last, it could overwrite them.
        TfKontenselektion::FormCreate();
        setObjectName(u"fKSTKTRSelektion"_s);
        setWindowTitle(u"Auswahl KST/KTR..."_s);
        DlgType = dlgKST;
        RegSubkey = u"__KSTKTRAuswahl"_s;
        // Drops the account lists before the tabs are rebuilt, so an entry that gets no
        // cost-object list stays null instead of pointing to accounts.
        Lists.fill(nullptr);
        ClearTabs();
        const QString captions[] = {PhraseKST(), PhraseKTR(), PhraseGeraete(), PhraseAuftraege()};
        for (int i = 0; i < 4; ++i) {
            // The loop index serves as list index, source index and tab id at once, so the
            // captions must stand in the same order as the lists in AuswahlKSTListen().
            Lists[std::size_t(i)] = &AuswahlKSTListen()[std::size_t(i)];
            AddTab(captions[i], i);
        }
    }
};

// The value-line counterpart of TKSTPicker, with the same order of steps but tab ids that have
// gaps.
class TWZPicker : public TfKontenselektion
{
public:
    TWZPicker(TCreateKey key, QWidget *owner, TFirmenListItem *firma, TValidLists valid, int page)
        : TfKontenselektion(key, owner, firma, valid, page)
    {}

protected:
    void FormCreate() override
    {
        TfKontenselektion::FormCreate();
        setObjectName(u"fWZSelektion"_s);
        setWindowTitle(u"Auswahl Wertzeilen"_s);
        DlgType = dlgWZ;
        RegSubkey = u"__WZAuswahl"_s;
        Lists.fill(nullptr);
        ClearTabs();
        // The ids are written out because they are not consecutive. Each one indexes both Lists
        // and AuswahlWZListen(), so entries 2 and 3 stay null after the fill above.
        const std::pair<int, QString> tabs[] = {{0, PhraseWZPrimaerkosten()},
                                                {1, PhraseWZBetragMengenbewertung()},
                                                {4, PhraseWZKST_KTRSumme()},
                                                {5, PhraseWZFirmensumme()}};
        for (const auto &[id, caption] : tabs) {
            Lists[std::size_t(id)] = &AuswahlWZListen()[std::size_t(id)];
            AddTab(caption, id);
        }
    }
};

// Grabs a window after one round of events, so that pending layout and paint work is done first.
// The caller keeps ownership of the window.
QImage shot(QWidget *window)
{
    window->show();
    QApplication::processEvents();
    return withFrame(window, window->grab().toImage());
}

// The account dialog on a tab, with an account preset.
template <class TForm = TfKontenselektion> QImage picker(int page, int konto)
{
    // The dialog gets neither an owner nor a company. It is held by dlg and destroyed on return,
    // after shot has copied its pixels into the image.
    auto dlg = TfKontenselektion::Create<TForm>(nullptr, nullptr, TValidLists::All(), page);
    dlg->SetKontoNr(konto);
    return shot(dlg.get());
}

// Pictures a dialog that blocks its caller. The timer is queued first and fires inside the
// chooser's own event loop, while sbFeldauswahlClick is still waiting.
QImage chooser()
{
    auto dlg = TfKontenselektion::Create(nullptr, nullptr, TValidLists::All(), 1);
    QImage image;
    // the chooser is modal: it is taken once it is up, then closed
    QTimer::singleShot(0, [&image] {
        // Without an active modal dialog the function leaves the image null.
        auto *chooser = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        // Row 3 is the fourth entry, hence the check for more than three. A shorter or missing
        // list is pictured without this selection.
        auto *src = chooser->findChild<QListWidget *>(u"SrcList"_s);
        if (src && src->count() > 3)
            src->setCurrentRow(3);
        QApplication::processEvents();
        image = withFrame(chooser, chooser->grab().toImage());
        // Ends the modal loop, so sbFeldauswahlClick returns and the captured reference to image
        // is still valid.
        chooser->reject();
    });
    // No events may be processed between show and the click: the zero timer would fire before the
    // chooser exists and find nothing to picture.
    dlg->show();
    dlg->sbFeldauswahlClick();
    return image;
}

// Pages 0, 1 and 2 are debtors, creditors and ledger. Each preset number must exist in the list of
// its page: 200070005 is kind 2 with number 70005.
std::vector<GalleryEntry> galleryEntries()
{
    return {
        {u"kontenauswahl-debitoren"_s, [] { return picker(0, 100010008); }},
        {u"kontenauswahl-kreditoren"_s, [] { return picker(1, 200070005); }},
        {u"kontenauswahl-sachkonten"_s, [] { return picker(2, 4930); }},
        {u"kst-auswahl"_s, [] { return picker<TKSTPicker>(0, 100002100); }},
        {u"wertzeilen-auswahl"_s, [] { return picker<TWZPicker>(0, 110); }},
        {u"feldauswahl"_s, chooser},
    };
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so the variable has to be set
    // before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Lumerant"_s);
    GalleryArgs gallery;
    // A returned value means the run ends here with that exit code; an empty one means the
    // arguments were taken into gallery.
    if (const std::optional<int> code = ReadGalleryArgs("masterdata_gallery", gallery))
        return *code;
    // Settings go to a throw-away folder: rendering must not touch the user's files.
    QTemporaryDir scratch;
    TRegistrySetup setup;
    setup.ProgramName = u"Lumerant"_s;
    setup.ProgramDir = scratch.path();
    setup.ConfigDir = scratch.path();
    setup.AppDataDir = scratch.path();
    setup.UserName = u"demo"_s;
    InitRegistry(setup);
    // Fixes the program's date, so date-dependent display such as the locked account does not
    // change with the day of the run.
    SetNowProvider([] { return EncodeDate(2024, 5, 15); });
    fillLists();
    // the columns users typically choose: matchcode beside the number
    storeLayout(u"_KontenAuswahl0"_s, "3\t80\t1\tKonto\t8\t110\t0\tMatchcode\t10\t300\t0\t"
                                      "Bezeichnung\t0S0S");
    // The keys are a dialog's registry subkey followed by a tab number. Debtors and creditors get
    // a layout; the ledger tab gets none.
    storeLayout(u"_KontenAuswahl1"_s, "3\t80\t1\tKonto\t8\t110\t0\tMatchcode\t10\t300\t0\t"
                                      "Bezeichnung\t0S0S");
    storeLayout(u"__KSTKTRAuswahl0"_s,
                "3\t70\t1\tNummer\t8\t120\t0\tMatchcode\t10\t300\t0\tBezeichnung\t0S0S");
    storeLayout(u"__WZAuswahl0"_s,
                "3\t70\t1\tNummer\t8\t120\t0\tMatchcode\t10\t300\t0\tBezeichnung\t0S0S");

    const int code = WriteGalleryEntries(gallery, galleryEntries());
    // Comes before scratch goes out of scope, since its destructor deletes the folder the registry
    // was pointed at.
    ResetRegistry();
    return code;
}
