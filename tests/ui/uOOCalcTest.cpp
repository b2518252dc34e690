// Spreadsheet automation over the in-memory workbook: connecting, sheets and their
// names, typed cells, widths, showing the document to the user and what cannot be done.
#include "ui/uOOCalc.h"

#include "common/TestSupport.h"
#include "platform/Exception.h"
#include "platform/Workbook.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in for the desktop's program: keeps a copy of every file handed over.
class OpenerRecorder
{
public:
    explicit OpenerRecorder(bool programThere = true)
    {
        m_previous = SetSpreadsheetOpener([this, programThere](const QString &file) {
            opened << file;
            contents << readAll(file);
            return programThere;
        });
    }
    ~OpenerRecorder() { SetSpreadsheetOpener(m_previous); }

    static QByteArray readAll(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList opened;
    QList<QByteArray> contents;

private:
    TSpreadsheetOpener m_previous;
};

QString message(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

QStringList sheetNames(const THojaCalc &calc)
{
    QStringList names;
    for (int i = 0; i < calc.CountSheets(); ++i)
        names << calc.Document()->Sheet(i).Name();
    return names;
}

} // namespace

TEST(HojaCalcTest, ConnectsToTheWishedKindWithOneEmptySheet)
{
    const std::pair<TTipoHojaCalc, TTipoHojaCalc> cases[] = {
        {thcExcel, thcExcel}, {thcNone, thcExcel}, {thcOpenOffice, thcOpenOffice}};
    for (const auto &[wished, connected] : cases) {
        THojaCalc calc(wished, false);
        EXPECT_EQ(calc.Tipo(), connected);
        EXPECT_TRUE(calc.ProgLoaded());
        EXPECT_TRUE(calc.DocLoaded());
        EXPECT_EQ(calc.CountSheets(), 1);
        EXPECT_EQ(calc.ActiveSheetName(), u"Tabelle1"_s);
        EXPECT_FALSE(calc.IsActiveSheetProtected());
    }
    EXPECT_EQ(message([] { THojaCalc calc(thcError, false); }),
              u"THojaCalc.create failed, may be no Office is installed?"_s);
}

TEST(HojaCalcTest, SheetsAreAddedNamedAndFound)
{
    THojaCalc calc(thcExcel, false);
    EXPECT_TRUE(calc.ActivateSheetByIndex(3));
    EXPECT_EQ(sheetNames(calc), (QStringList{u"Tabelle1"_s, u"Nueva hoja 2"_s, u"Nueva hoja 3"_s}));
    EXPECT_EQ(calc.ActiveSheetName(), u"Nueva hoja 3"_s);
    EXPECT_EQ(message([&] { calc.ActivateSheetByIndex(0); }), u"Can not activate sheet #0"_s);

    const std::pair<QString, QString> names[] = {
        {u"Ist:Plan/2024"_s, u"Ist_Plan_2024"_s},
        {u"a\\b?c*d[e]f\"g"_s, u"a_b_c_d_e_f_g"_s},
        {u"   "_s, u"Plan3"_s},
        {QString(40, u'x'), QString(31, u'x')},
    };
    for (const auto &[given, stored] : names) {
        calc.SetActiveSheetName(given);
        EXPECT_EQ(calc.ActiveSheetName(), stored) << given.toStdString();
    }

    // Excel adds behind the active sheet
    calc.ActivateSheetByIndex(1);
    calc.AddNewSheet(u"Neu"_s);
    EXPECT_EQ(calc.ActiveSheetName(), u"Neu"_s);
    EXPECT_EQ(sheetNames(calc).indexOf(u"Neu"_s), 1);

    EXPECT_TRUE(calc.ActivateSheetByName(u"NUEVA HOJA 2"_s, false));
    EXPECT_EQ(calc.ActiveSheetName(), u"Nueva hoja 2"_s);
    EXPECT_FALSE(calc.ActivateSheetByName(u"fehlt"_s, false));
    EXPECT_EQ(calc.ActiveSheetName(), u"Nueva hoja 2"_s); // stays where it was
    EXPECT_FALSE(message([&] { calc.ActivateSheetByName(u"nueva hoja 2"_s, true); }).isEmpty());
    EXPECT_TRUE(calc.ActivateSheetByName(u"Tabelle1"_s, true));

    // OpenOffice adds as the second sheet
    THojaCalc oo(thcOpenOffice, false);
    oo.ActivateSheetByIndex(2);
    oo.AddNewSheet(u"Zweites"_s);
    EXPECT_EQ(sheetNames(oo), (QStringList{u"Tabelle1"_s, u"Zweites"_s, u"Nueva hoja 2"_s}));
}

TEST(HojaCalcTest, CellsKeepTheirTypeAndPrecision)
{
    THojaCalc calc(thcExcel, false);
    TWorksheet &sheet = *calc.ActiveSheet();
    calc.SendNumber(1, 1, 1234.5);
    calc.SendNumber(2, 1, 0.1 + 0.2);
    calc.PutCellText(3, 1, u"0815"_s);
    calc.PutCellText(4, 1, u"=A1"_s);
    calc.PutCellFormula(5, 1, u"=SUM(A1:A2)"_s);
    calc.PutCellFormula(6, 1, u"=1234.50"_s);
    calc.PutCellFormula(7, 1, u"12.5"_s);
    calc.PutCellFormula(8, 1, u"abc"_s);
    calc.PutCellFormula(9, 1, u"=A1*2"_s);
    calc.SendDate(10, 1, 45366);

    const struct
    {
        int row;
        TCellKind kind;
        double number;
        QString text;
    } cells[] = {
        {0, TCellKind::Number, 1234.5, {}},
        {1, TCellKind::Number, 0.1 + 0.2, {}},
        {2, TCellKind::Text, 0, u"0815"_s},
        {3, TCellKind::Text, 0, u"=A1"_s},
        {4, TCellKind::Formula, 1234.5 + (0.1 + 0.2), u"=SUM(A1:A2)"_s},
        {5, TCellKind::Number, 1234.5, {}},
        {6, TCellKind::Number, 12.5, {}},
        {7, TCellKind::Text, 0, u"abc"_s},
        {8, TCellKind::Formula, 0, u"=A1*2"_s},
        {9, TCellKind::Number, 45366, {}},
    };
    for (const auto &c : cells) {
        const TCellValue v = sheet.Value(c.row, 0);
        EXPECT_EQ(v.Kind, c.kind) << "row " << c.row + 1;
        EXPECT_EQ(v.Number, c.number) << "row " << c.row + 1;
        EXPECT_EQ(v.Text, c.text) << "row " << c.row + 1;
    }
    EXPECT_EQ(sheet.EffectiveFormat(9, 0).NumberFormat, u"dd.mm.yyyy"_s);

    calc.Bold(1, 2);
    calc.Italic(1, 2);
    calc.FontSize(1, 2, 14);
    calc.BackgroundColor(1, 2, 0x0000FF); // red as the class library writes it
    const TCellFormat f = sheet.EffectiveFormat(0, 1);
    EXPECT_EQ(f.Bold, true);
    EXPECT_EQ(f.Italic, true);
    EXPECT_EQ(f.FontSize, 14.0);
    EXPECT_EQ(f.BackColor, 0xFF0000u);
}

TEST(HojaCalcTest, ColumnWidthsInHundredthsOfAMillimetre)
{
    THojaCalc calc(thcExcel, false);
    TWorksheet &sheet = *calc.ActiveSheet();
    calc.PutCellText(1, 4, u"ein Text mit Länge"_s);
    const struct
    {
        int col;
        int width;
        double chars;
        bool hidden;
    } cases[] = {
        {2, 30000, 100, false},
        {3, 90000, 255, false},
        {1, 750, 2, false}, // 2.5: to even
        {5, 0, 8.43, true},
    };
    for (const auto &c : cases) {
        calc.ColumnWidth(c.col, c.width);
        EXPECT_DOUBLE_EQ(sheet.ColumnWidth(c.col - 1), c.chars) << c.width;
        EXPECT_EQ(sheet.ColumnHidden(c.col - 1), c.hidden) << c.width;
    }
    calc.ColumnWidth(4, -1); // fitted to the text
    EXPECT_GT(sheet.ColumnWidth(3), 17);
    EXPECT_LT(sheet.ColumnWidth(3), 25);
}

TEST(HojaCalcTest, ShowingHandsTheSavedWorkbookToTheDesktop)
{
    OpenerRecorder desktop;
    {
        THojaCalc calc(thcExcel, false);
        calc.PutCellText(1, 1, u"erste"_s);
        EXPECT_TRUE(desktop.opened.isEmpty());
        calc.SetVisible(true);
        ASSERT_EQ(desktop.opened.size(), 1);
        EXPECT_TRUE(desktop.opened[0].endsWith(u"/Tabelle1.xlsx"_s));
        EXPECT_TRUE(desktop.contents[0].startsWith("PK"));
        calc.SetVisible(true); // already shown: nothing new
        EXPECT_EQ(desktop.opened.size(), 1);
        // later changes are shown when the object is let go with KeepAlive
        calc.PutCellText(2, 1, u"zweite"_s);
        calc.SetKeepAlive(true);
    }
    ASSERT_EQ(desktop.opened.size(), 2);
    EXPECT_NE(desktop.opened[1], desktop.opened[0]); // the first is still open: a new file
    {
        // without KeepAlive the document goes with the object
        THojaCalc calc(thcExcel, true);
        calc.PutCellText(1, 1, u"weg"_s);
    }
    EXPECT_EQ(desktop.opened.size(), 2);
    {
        THojaCalc calc(thcOpenOffice, true);
        calc.PutCellText(1, 1, u"bleibt"_s);
        calc.SetKeepAlive(true);
    }
    EXPECT_EQ(desktop.opened.size(), 3);
}

// No program for .xlsx: the user is asked where to save the workbook ("Speichern unter",
// through the file-dialog seam) and told where it went; the hand-over copy does not stay.
// Cancelled, nothing is kept and nothing said; a place that cannot be written is named and
// the user asked again.
TEST(HojaCalcTest, WithoutAProgramTheUserIsAskedWhereToSaveTheWorkbook)
{
    const QString dir = TestSupport::FreshDir(u"hojacalc-noprogram"_s);
    struct Case
    {
        const char *what;
        QStringList answers;
        QString savedAs; // empty: nothing kept
        int requests;
        int messages;
    };
    const Case cases[] = {
        {"saved", {dir + u"/Ablage.xlsx"_s}, dir + u"/Ablage.xlsx"_s, 1, 1},
        {"cancelled", {}, QString(), 1, 0},
        {"a missing folder, then another place",
         {dir + u"/fehlt/Ablage.xlsx"_s, dir + u"/Zweit.xlsx"_s},
         dir + u"/Zweit.xlsx"_s,
         2,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::Responder().Reset();
        TestSupport::Responder().fileAnswers = c.answers;
        OpenerRecorder noProgram(false);
        THojaCalc calc(thcExcel, false);
        calc.SetActiveSheetName(u"Liste"_s);
        calc.PutCellText(1, 1, u"Inhalt"_s);
        calc.SetVisible(true);

        const auto &requests = TestSupport::Responder().fileRequests;
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].title, u"Speichern unter"_s);
        EXPECT_EQ(requests[0].fileName, u"Liste.xlsx"_s);
        EXPECT_EQ(requests[0].defaultExt, u"xlsx"_s);
        EXPECT_TRUE(requests[0].filter.contains(u"*.xlsx"_s));
        EXPECT_TRUE(requests[0].initialDir.startsWith(QDir::homePath()));
        ASSERT_EQ(noProgram.opened.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(noProgram.opened[0])); // the hand-over copy went
        const QStringList texts = TestSupport::Responder().Texts();
        ASSERT_EQ(texts.size(), c.messages);
        if (c.savedAs.isEmpty())
            continue;
        EXPECT_EQ(OpenerRecorder::readAll(c.savedAs), noProgram.contents[0]);
        EXPECT_TRUE(texts.last().startsWith(
            u"Für Tabellen (.xlsx) ist auf diesem Rechner kein Programm eingerichtet."_s));
        EXPECT_TRUE(texts.last().endsWith(u'\n' + c.savedAs)) << texts.last().toStdString();
        if (c.messages > 1)
            EXPECT_TRUE(texts.first().contains(dir + u"/fehlt"_s)) << texts.first().toStdString();
    }
}

// A program's own folder (the invoice book's: the client's) is where the user is asked to
// keep a workbook no program opens, unless the caller names one; a folder that is not there
// is not offered.
TEST(HojaCalcTest, TheProgramsFolderIsOfferedForKeepingAWorkbook)
{
    const QString programs = TestSupport::FreshDir(u"hojacalc-programfolder"_s);
    const QString callers = TestSupport::FreshDir(u"hojacalc-callerfolder"_s);
    const struct
    {
        const char *what;
        QString folder;  // SetWorkbookFolder
        QString caller;  // ShowWorkbook's own
        QString offered; // empty: the documents or home folder
    } cases[] = {
        {"the program's folder", programs, QString(), programs},
        {"the caller's folder first", programs, callers, callers},
        {"a program's folder that is not there", programs + u"/fehlt"_s, QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetWorkbookFolder(c.folder);
        TestSupport::Responder().Reset();
        OpenerRecorder noProgram(false);
        TWorkbook book;
        book.AddSheet(u"Liste"_s);
        ShowWorkbook(book, u"Liste"_s, c.caller);
        const auto &requests = TestSupport::Responder().fileRequests;
        ASSERT_EQ(requests.size(), 1);
        if (c.offered.isEmpty())
            EXPECT_TRUE(requests[0].initialDir.startsWith(QDir::homePath()));
        else
            EXPECT_EQ(requests[0].initialDir, c.offered);
    }
    SetWorkbookFolder(QString());
}

// A home folder of its own for one test, with the cache where the desktop's defaults put it.
class ScopedHome
{
public:
    explicit ScopedHome(const QString &name)
        : m_home(qgetenv("HOME")), m_cache(qgetenv("XDG_CACHE_HOME")),
          m_hadCache(qEnvironmentVariableIsSet("XDG_CACHE_HOME")), Path(TestSupport::FreshDir(name))
    {
        qputenv("HOME", QFile::encodeName(Path));
        qunsetenv("XDG_CACHE_HOME");
    }
    ~ScopedHome()
    {
        qputenv("HOME", m_home);
        if (m_hadCache)
            qputenv("XDG_CACHE_HOME", m_cache);
        else
            qunsetenv("XDG_CACHE_HOME");
    }

    // Every file and folder below the home folder, relative; a folder ends with "/".
    QStringList Listing() const
    {
        QStringList all;
        QDirIterator it(Path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            all << QDir(Path).relativeFilePath(it.filePath()) +
                       (it.fileInfo().isDir() ? u"/"_s : QString());
        }
        all.sort();
        return all;
    }

private:
    QByteArray m_home, m_cache;
    bool m_hadCache;

public:
    const QString Path;
};

// An export shown to the user leaves no empty folder behind, and never makes one in the
// home folder itself: the hand-over goes to the program's cache folder, and a workbook no
// program opens is kept in the home folder as a file (or in the documents folder).
TEST(HojaCalcTest, ShowingAWorkbookLeavesNoFolderInTheHomeFolder)
{
    {
        ScopedHome home(u"hojacalc-home-noprogram"_s);
        OpenerRecorder noProgram(false);
        auto &responder = TestSupport::Responder();
        responder.fileAnswers = {home.Path + u"/Liste.xlsx"_s};
        THojaCalc calc(thcExcel, false);
        calc.SetActiveSheetName(u"Liste"_s);
        calc.SetVisible(true);
        EXPECT_EQ(home.Listing(), QStringList{u"Liste.xlsx"_s});
        ASSERT_EQ(responder.fileRequests.size(), 1);
        EXPECT_EQ(responder.fileRequests[0].initialDir, home.Path);

        // with a documents folder the dialog starts there
        QDir(home.Path).mkdir(u"Documents"_s);
        responder.fileAnswers = {home.Path + u"/Documents/Liste.xlsx"_s};
        THojaCalc second(thcExcel, false);
        second.SetActiveSheetName(u"Liste"_s);
        second.SetVisible(true);
        ASSERT_EQ(responder.fileRequests.size(), 2);
        EXPECT_EQ(responder.fileRequests[1].initialDir, home.Path + u"/Documents"_s);
        EXPECT_EQ(home.Listing(),
                  QStringList({u"Documents/"_s, u"Documents/Liste.xlsx"_s, u"Liste.xlsx"_s}));
    }
    {
        ScopedHome home(u"hojacalc-home-program"_s);
        OpenerRecorder desktop;
        THojaCalc calc(thcExcel, false);
        calc.SetActiveSheetName(u"Liste"_s);
        calc.SetVisible(true);
        ASSERT_EQ(desktop.opened.size(), 1);
        EXPECT_EQ(desktop.opened[0],
                  QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                      u"/Tabellen/Liste.xlsx"_s);
        for (const QString &entry : home.Listing())
            EXPECT_TRUE(entry.startsWith(u".cache/"_s)) << entry.toStdString();
        EXPECT_TRUE(home.Listing().contains(u".cache/morvektest/Tabellen/Liste.xlsx"_s));
    }
}

// Where the program's cache folder cannot be made, the hand-over folder is the user's own
// below the temporary folder (mode 0700, named with the user's number), never a folder all
// users share; one of that name that others may enter is refused by name.
TEST(HojaCalcTest, WithoutACacheFolderTheHandOverFolderIsTheUsersOwn)
{
    ScopedHome home(u"hojacalc-home-nocache"_s);
    const QString blocker = home.Path + u"/keine-cache"_s;
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker)); // a file: no folder below it
    const QString tmp = TestSupport::FreshDir(u"hojacalc-tmp"_s);
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    struct RestoreTmp
    {
        QByteArray value;
        ~RestoreTmp()
        {
            if (value.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", value);
        }
    } restoreTmp{oldTmp};

    const QString own = tmp + u"/morvektest-Tabellen-"_s + QString::number(::geteuid());
    OpenerRecorder desktop;
    {
        THojaCalc calc(thcExcel, false);
        calc.SetActiveSheetName(u"Liste"_s);
        calc.SetVisible(true);
    }
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], own + u"/Liste.xlsx"_s);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // a folder of that name open to others is not used
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::WriteOther |
                                               QFile::ExeOther));
    THojaCalc calc(thcExcel, false);
    calc.SetActiveSheetName(u"Liste"_s);
    EXPECT_TRUE(message([&] { calc.SetVisible(true); }).contains(u'"' + own + u'"'));
    EXPECT_EQ(desktop.opened.size(), 1);
}

TEST(HojaCalcTest, SavesAsXlsxAndRefusesWhatItCannotDo)
{
    const QString dir = TestSupport::FreshDir(u"hojacalc-save"_s);
    THojaCalc calc(thcExcel, false);
    EXPECT_EQ(message([&] { calc.SaveDoc(); }), u"Die Tabelle hat noch keinen Dateinamen."_s);
    const std::pair<QString, bool> names[] = {
        {u"a.xlsx"_s, false}, {u"b.xls"_s, false}, {u"c.ods"_s, true}, {u"d.xlsx"_s, true}};
    const QStringList written = {u"a.xlsx"_s, u"b.xlsx"_s, u"c.ods.xlsx"_s, u"d.xlsx"_s};
    for (const auto &[name, asExcel97] : names)
        EXPECT_TRUE(calc.SaveDocAs(dir + u'/' + name, asExcel97));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), written);
    EXPECT_EQ(calc.FileName(), dir + u"/d.xlsx"_s);
    EXPECT_TRUE(calc.SaveDoc());

    EXPECT_TRUE(message([&] { calc.PrintDoc(); }).contains(u"nicht unterstützt"_s));
    EXPECT_TRUE(message([&] { calc.PrintActiveSheet(); }).contains(u"nicht unterstützt"_s));
    EXPECT_FALSE(calc.PrintSheetsUntil(u"Tabelle1"_s)); // fewer than 2 sheets: nothing to print
    calc.AddNewSheet(u"Zwei"_s);
    EXPECT_FALSE(calc.PrintSheetsUntil(u"Tabelle1"_s)); // never the first sheet
    EXPECT_TRUE(
        message([&] { calc.PrintSheetsUntil(u"zwei"_s); }).contains(u"nicht unterstützt"_s));

    THojaCalc oo(thcOpenOffice, false);
    EXPECT_EQ(message([&] { oo.PrintActiveSheet(); }),
              u"Function \"PrintActiveSheet\" still not working in OpenOffice!"_s);
    EXPECT_EQ(message([&] { oo.PrintSheetsUntil(u"x"_s); }),
              u"Function \"PrintSheetsUntil\" not working in OpenOffice!"_s);
}

TEST(HojaCalcTest, AnExistingFileIsOnlyOpenedForTheUser)
{
    const QString dir = TestSupport::FreshDir(u"hojacalc-open"_s);
    EXPECT_FALSE(message([&] { THojaCalc calc(dir + u"/fehlt.xlsx"_s, true); }).isEmpty());

    {
        THojaCalc writer(thcExcel, false);
        writer.SaveDocAs(dir + u"/da.xlsx"_s);
    }
    OpenerRecorder desktop;
    THojaCalc calc(dir + u"/da.xlsx"_s, true);
    EXPECT_EQ(desktop.opened, QStringList{dir + u"/da.xlsx"_s});
    EXPECT_FALSE(calc.DocLoaded());
    EXPECT_EQ(calc.CountSheets(), 0);
    calc.PutCellText(1, 1, u"nichts"_s); // no document: nothing happens
    EXPECT_FALSE(calc.ActivateSheetByIndex(1));
    EXPECT_EQ(calc.FileName(), dir + u"/da.xlsx"_s);
}
