/*
 * Builds a workbook in memory through a spreadsheet-like interface and hands it to the user as an
 * .xlsx file. THojaCalc keeps the document, the active sheet and a flag for changes not yet shown;
 * cell calls go through Private::changing(), which finds the sheet and sets that flag. Showing
 * leads to ShowWorkbook, which saves a hand-over copy, tries to open it and falls back to a save
 * dialog. The opener and the dialog's start folder lie in RunState, apart from the single
 * workbook. Rows, columns and sheet numbers count from 1 in THojaCalc and from 0 in the TWorkbook
 * calls below it.
 */
#include "ui/uOOCalc.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/FormatSettings.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"
#include "platform/Workbook.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <cerrno>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kXlsxMimeType =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s;

bool desktopOpen(const QString &fileName)
{
    // xdg-mime knows whether any program is registered for .xlsx files; Qt would start
    // xdg-open regardless and report success.
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
    // Without xdg-mime there is nothing to ask, and the result of openUrl decides alone.
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {u"query"_s, u"default"_s, kXlsxMimeType});
        // A query that does not start, takes longer than 5 seconds or prints nothing counts as "no
        // program", which sends ShowWorkbook to its save dialog.
        if (!query.waitForFinished(5000) || query.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

struct TOpenerState
{
    TSpreadsheetOpener opener;
    QString folder; // SetWorkbookFolder
};

// Hands out a reference, so that SetSpreadsheetOpener can exchange the stored function in place.
TSpreadsheetOpener &opener()
{
    return RunState<TOpenerState>().opener;
}

// An opener that has been set replaces the desktop completely, including the xdg-mime query; its
// result decides whether the file counts as opened.
bool openForUser(const QString &fileName)
{
    const TSpreadsheetOpener &o = opener();
    return o ? o(fileName) : desktopOpen(fileName);
}

// "Liste.xlsx", or "Liste (2).xlsx" when that exists, in folder.
QString freeFileName(const QString &folder, const QString &base)
{
    // Separators and control characters become "_", so the name cannot lead into another folder:
    // "A/B" gives "A_B". An empty stem becomes "Tabelle", and a leading dot, which would hide the
    // file, gets it in front: ".x" gives "Tabelle.x".
    QString stem = base;
    for (QChar &c : stem) {
        if (c.unicode() < 32 || c == u'/' || c == u'\\')
            c = u'_';
    }
    stem = stem.trimmed();
    if (stem.isEmpty() || stem.startsWith(u'.'))
        stem.prepend(u"Tabelle"_s);
    QString name = folder + u'/' + stem + u".xlsx"_s;
    // Counting starts at 2 because the plain name is the first copy. arg() works on the suffix
    // literal alone, so a "%1" inside the stem stays untouched.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder + u'/' + stem + u" (%1).xlsx"_s.arg(n);
    return name;
}

// Removes the folders (deepest last in the list) as far as they are empty.
void removeEmptyFolders(const QStringList &Folders)
{
    // Goes from the deepest folder upwards. rmdir refuses a folder that still has content, and its
    // parents then have content too, so the first refusal ends the loop.
    for (auto it = Folders.crbegin(); it != Folders.crend(); ++it) {
        if (!QDir().rmdir(*it))
            break;
    }
}

// The user's own folder below the temporary folder ("<name>-<uid>", mode 0700): a folder of
// that name that another user made, or that others may enter, is refused by name.
QString privateTempFolder(const QString &name)
{
    QString tmp = QDir::tempPath();
    if (tmp.isEmpty())
        tmp = u"/tmp"_s;
    const QString folder = tmp + u'/' + name + u'-' + QString::number(::geteuid());
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder is no error here, since an earlier run may have made it; the lstat test
    // below decides whether it may be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(u"Der Ordner \"%1\" kann nicht angelegt werden."_s.arg(folder));
    struct stat st;
    // lstat does not follow symbolic links, so a link with this name fails the S_ISDIR test even
    // when it points to a folder. The mode test demands that group and others have no rights at
    // all.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw EInOutError(u"Der Ordner \"%1\" gehört nicht allein dem angemeldeten Benutzer; "
                          u"die Tabelle wird dort nicht abgelegt."_s.arg(folder));
    return folder;
}

// The folder that takes the workbooks handed to the desktop's program: the program's cache
// folder, made with the first workbook (never a folder of the home folder itself); where
// there is none or it cannot be made, the user's own folder below the temporary folder,
// never one that other users share. Made holds the folders this call created, deepest last.
QString handOverFolder(QStringList &Made)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!base.isEmpty()) {
        const QString folder = QDir::cleanPath(base + u"/Tabellen"_s);
        QStringList made;
        // Must run before mkpath, as afterwards the new folders can no longer be told from old
        // ones. It climbs until a folder exists and puts each missing one in front: with only "/c"
        // present, "/c/app/Tabellen" yields "/c/app", "/c/app/Tabellen". The root is its own
        // parent, hence the stop at up == f.
        for (QString f = folder; !f.isEmpty() && !QFileInfo::exists(f);) {
            made.prepend(f);
            const QString up = QFileInfo(f).absolutePath();
            if (up == f)
                break;
            f = up;
        }
        // Made is filled only on success. Otherwise the folders begun here are cleared away again
        // before the temporary folder is tried.
        if (QDir().mkpath(folder) && QFileInfo(folder).isWritable()) {
            Made = made;
            return folder;
        }
        removeEmptyFolders(made);
    }
    QString app = QCoreApplication::applicationName();
    if (app.isEmpty())
        app = u"morvek"_s;
    return privateTempFolder(app + u"-Tabellen"_s);
}

// Where the dialog for a workbook that no program opened starts: the user's documents
// folder when there is one, else the home folder.
QString keepingFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

// Matches a formula that is exactly one SUM over one range, in any letter case and with optional
// "$", such as "=sum($A$1:B3)". The groups are column, row, column, row; lists, single cells and
// references to other sheets do not match.
const QRegularExpression &sumPattern()
{
    static const QRegularExpression re(
        u"^=\\s*SUM\\(\\s*\\$?([A-Z]{1,3})\\$?(\\d+)\\s*:\\s*\\$?([A-Z]{1,3})\\$?(\\d+)\\s*\\)\\s*$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Base 26 with digits 1 to 26 and no zero, so "Z" is 26, "AA" is 27 and "AB" is 1 * 26 + 2 = 28.
// Callers subtract 1 for the sheet's index.
int columnNumber(QStringView letters)
{
    int n = 0;
    for (QChar c : letters)
        n = n * 26 + (c.toUpper().unicode() - u'A' + 1);
    return n;
}

std::optional<double> neutralNumber(QStringView text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v))
        return v;
    return std::nullopt;
}

} // namespace

// The folder is not checked here; ShowWorkbook tests it when it needs a start folder and passes
// over one that does not exist.
void SetWorkbookFolder(const QString &folder)
{
    RunState<TOpenerState>().folder = folder;
}

// Returns the former opener so that a caller can put it back. Setting an empty function brings
// back the desktop.
TSpreadsheetOpener SetSpreadsheetOpener(TSpreadsheetOpener o)
{
    return std::exchange(opener(), std::move(o));
}

// Returns the path of the file that was opened or kept, or an empty string when the user cancels
// the dialog. Errors while saving or reading the hand-over copy are passed on as exceptions.
QString ShowWorkbook(const TWorkbook &Book, const QString &Name, const QString &Folder)
{
    QStringList made;
    const QString handOver = freeFileName(handOverFolder(made), Name);
    try {
        Book.SaveAs(handOver);
    } catch (...) {
        // A failed save must not leave behind the folders made for it; a folder that already holds
        // something stays.
        removeEmptyFolders(made);
        throw;
    }
    // On success the copy has to stay, because the other program works on this very file.
    if (openForUser(handOver))
        return handOver;
    // Nobody opens it: the user says where it is kept, and the hand-over copy goes. What
    // is kept is the hand-over file byte for byte (a second save would carry another time).
    QByteArray bytes;
    {
        QFile file(handOver);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(u"Die Tabelle \"%1\" kann nicht gelesen werden: %2"_s.arg(
                QDir::toNativeSeparators(handOver), file.errorString()));
        bytes = file.readAll();
    }
    // The content is in memory by now, and the file must go first, as the folders can only be
    // removed when empty.
    QFile::remove(handOver);
    removeEmptyFolders(made);
    TFileDialogRequest request;
    request.title = u"Speichern unter"_s;
    request.filter = u"Excel-Arbeitsmappe (*.xlsx)|*.xlsx|Alle Dateien (*.*)|*.*"_s;
    const QString &programs = RunState<TOpenerState>().folder;
    // The caller's folder comes first, then the one from SetWorkbookFolder, then the user's own;
    // the first two count only if they exist.
    request.initialDir = !Folder.isEmpty() && QFileInfo(Folder).isDir()       ? Folder
                         : !programs.isEmpty() && QFileInfo(programs).isDir() ? programs
                                                                              : keepingFolder();
    // Proposes a name that is still free in the start folder, for example "Liste (2).xlsx" when
    // "Liste.xlsx" is there.
    request.fileName = QFileInfo(freeFileName(request.initialDir, Name)).fileName();
    request.defaultExt = u"xlsx"_s;
    // Ends only by cancelling or by a successful write. After a failed write the dialog opens
    // again with the folder and name just tried.
    for (;;) {
        const QString kept = PromptSaveFileName(request);
        if (kept.isEmpty())
            return {};
        try {
            Platform::ReplaceFileWith(kept, bytes);
        } catch (const Exception &e) {
            // the workbook is still here: the user may choose another place
            MessageDlg(e.Message(), mtError, mbOK);
            request.initialDir = QFileInfo(kept).absolutePath();
            request.fileName = QFileInfo(kept).fileName();
            continue;
        }
        ShowMessage(
            u"Für Tabellen (.xlsx) ist auf diesem Rechner kein Programm eingerichtet.\n"
            u"Die Tabelle wurde gespeichert unter:\n%1"_s.arg(QDir::toNativeSeparators(kept)));
        return kept;
    }
}

struct THojaCalc::Private
{
    bool visible = false;
    bool keepAlive = false;
    TTipoHojaCalc tipo = thcNone;
    QString fileName;
    std::unique_ptr<TWorkbook> document;
    int active = -1;   // index of the active sheet
    bool shown = true; // nothing changed since the document was last shown

    // No wish counts as Excel. A value other than the three handled here leaves tipo at thcError
    // and raises.
    void connect(TTipoHojaCalc wished)
    {
        tipo = thcNone;
        // The writer is linked in: whichever program is wished is there, and the
        // other one would be tried in vain.
        if (wished == thcExcel || wished == thcNone)
            tipo = thcExcel;
        else if (wished == thcOpenOffice)
            tipo = thcOpenOffice;
        if (tipo == thcNone) {
            tipo = thcError;
            throw Exception(u"THojaCalc.create failed, may be no Office is installed?"_s);
        }
    }

    // The bounds test covers the start value -1 of active as well as a missing document, so
    // callers have only nullptr to check.
    TWorksheet *sheet() const
    {
        return document && active >= 0 && active < document->SheetCount() ? &document->Sheet(active)
                                                                          : nullptr;
    }

    // The active sheet for a change; nullptr without a document.
    TWorksheet *changing()
    {
        TWorksheet *s = sheet();
        if (s)
            shown = false;
        return s;
    }

    void show()
    {
        if (!document)
            return;
        ShowWorkbook(*document, sheet() ? sheet()->Name() : u"Tabelle"_s);
        // Reached only when ShowWorkbook returns; an exception leaves the flag as it was, so the
        // destructor can still try again.
        shown = true;
    }

    void format(int row, int col, const TCellFormat &f)
    {
        if (TWorksheet *s = changing())
            s->FormatRange(row - 1, col - 1, row - 1, col - 1, f);
    }
};

THojaCalc::THojaCalc(TTipoHojaCalc MyTipo, bool MakeVisible) : d(std::make_unique<Private>())
{
    d->connect(MyTipo);
    d->visible = MakeVisible;
    d->document = std::make_unique<TWorkbook>();
    d->document->AddSheet(u"Tabelle1"_s);
    // Nothing is opened yet, since the sheet is still empty. A visible workbook is marked as not
    // shown, so that with KeepAlive the destructor shows it even without any change.
    d->shown = !MakeVisible;
    ActivateSheetByIndex(1);
}

// Hands an existing file to its program and loads no document. DocLoaded therefore stays false,
// and the cell and sheet calls do nothing on such an object. An empty name only sets up the state.
THojaCalc::THojaCalc(const QString &Name, bool MakeVisible) : d(std::make_unique<Private>())
{
    d->fileName = Name;
    d->visible = MakeVisible;
    d->connect(thcNone);
    if (Name.isEmpty())
        return;
    const QFileInfo info(Name);
    if (!info.isFile())
        throw Exception(u"Die Datei \"%1\" gibt es nicht."_s.arg(Name));
    if (MakeVisible && !openForUser(info.absoluteFilePath()))
        ShowMessage(
            u"Für die Datei \"%1\" ist auf diesem Rechner kein Programm eingerichtet."_s.arg(
                QDir::toNativeSeparators(info.absoluteFilePath())));
}

THojaCalc::~THojaCalc()
{
    // Shows the workbook at the end of its life if it has changes the user has not seen. Without
    // KeepAlive such changes are dropped.
    if (d->keepAlive && d->visible && !d->shown) {
        try {
            d->show();
        } catch (const Exception &e) {
            // a destructor cannot pass it on: the user still learns of it
            ShowMessage(e.Message());
        }
    }
}

TTipoHojaCalc THojaCalc::Tipo() const
{
    return d->tipo;
}

bool THojaCalc::ProgLoaded() const
{
    return d->tipo == thcExcel || d->tipo == thcOpenOffice;
}

bool THojaCalc::DocLoaded() const
{
    return d->document != nullptr;
}

QString THojaCalc::FileName() const
{
    return d->fileName;
}

void THojaCalc::SetFileName(const QString &name)
{
    d->fileName = name;
}

bool THojaCalc::Visible() const
{
    return d->visible;
}

// Turning visibility on writes and opens a new hand-over copy; turning it off changes only the
// flag and closes nothing. Setting the present value again has no effect, so later changes wait
// for the destructor.
void THojaCalc::SetVisible(bool value)
{
    if (!d->document || value == d->visible)
        return;
    d->visible = value;
    if (value)
        d->show();
}

bool THojaCalc::KeepAlive() const
{
    return d->keepAlive;
}

void THojaCalc::SetKeepAlive(bool value)
{
    d->keepAlive = value;
}

// The object keeps ownership, so the pointer is valid only as long as it lives. Changes made
// directly through it do not reset the shown flag.
TWorkbook *THojaCalc::Document() const
{
    return d->document.get();
}

TWorksheet *THojaCalc::ActiveSheet() const
{
    return d->sheet();
}

bool THojaCalc::SaveDoc()
{
    if (!d->document)
        return false;
    if (d->fileName.isEmpty())
        throw Exception(u"Die Tabelle hat noch keinen Dateinamen."_s);
    d->document->SaveAs(d->fileName);
    return true;
}

bool THojaCalc::SaveDocAs(const QString &Name, bool AsExcel97)
{
    if (!d->document)
        return false;
    QString name = Name;
    const QFileInfo info(Name);
    // The written format is .xlsx, so the name is adapted: "a.xls" becomes "a.xlsx", and with
    // AsExcel97 "a.ods" becomes "a.ods.xlsx". Without AsExcel97 other endings stay as given.
    if (info.suffix().compare(u"xls"_s, Qt::CaseInsensitive) == 0)
        name += u'x';
    else if (AsExcel97 && info.suffix().compare(u"xlsx"_s, Qt::CaseInsensitive) != 0)
        name += u".xlsx"_s;
    d->document->SaveAs(name);
    // Set only after the save, so a failed one leaves the former file name in force.
    d->fileName = name;
    return true;
}

namespace {

// noreturn lets the bool methods below end with this call and without a return value.
[[noreturn]] void notSupported(const QString &function)
{
    throw Exception(u"Funktion \"%1\" wird nicht unterstützt: die Tabelle kann nur im "
                    u"Tabellenkalkulationsprogramm gedruckt werden."_s.arg(function));
}

} // namespace

bool THojaCalc::PrintDoc()
{
    notSupported(u"PrintDoc"_s);
}

void THojaCalc::ShowPrintPreview()
{
    // Shows the workbook before raising, so the user has it in a program that can print it.
    SetVisible(true);
    notSupported(u"ShowPrintPreview"_s);
}

bool THojaCalc::PrintActiveSheet()
{
    if (IsOpenOffice())
        throw Exception(u"Function \"PrintActiveSheet\" still not working in OpenOffice!"_s);
    notSupported(u"PrintActiveSheet"_s);
}

bool THojaCalc::PrintSheetsUntil(const QString &LastSheetName)
{
    if (IsOpenOffice())
        throw Exception(u"Function \"PrintSheetsUntil\" not working in OpenOffice!"_s);
    // Nothing would be printed in these cases, so there is nothing to refuse.
    const int n = CountSheets();
    // Also covers a missing document, for which CountSheets gives 0; below this line d->document
    // is valid.
    if (n < 2)
        return false;
    bool found = false;
    // Starts at index 1, so the name of the first sheet is not accepted as the last one.
    for (int i = 1; i < n && !found; ++i)
        found = d->document->Sheet(i).Name().compare(LastSheetName, Qt::CaseInsensitive) == 0;
    if (!found)
        return false;
    notSupported(u"PrintSheetsUntil"_s);
}

int THojaCalc::CountSheets() const
{
    return d->document ? d->document->SheetCount() : 0;
}

bool THojaCalc::ActivateSheetByIndex(int nIndex)
{
    if (!d->document)
        return false;
    if (nIndex < 1)
        throw Exception(u"Can not activate sheet #%1"_s.arg(nIndex));
    while (CountSheets() < nIndex) {
        // AddNewSheet inserts behind the active sheet, so outside OpenOffice mode this appends.
        // Index 3 with one sheet adds "Nueva hoja 2" and then "Nueva hoja 3".
        d->active = CountSheets() - 1;
        AddNewSheet(u"Nueva hoja %1"_s.arg(CountSheets() + 1));
    }
    d->active = nIndex - 1;
    return true;
}

bool THojaCalc::ActivateSheetByName(const QString &SheetName, bool CaseSensitive)
{
    if (!d->document)
        return false;
    const int index = d->document->IndexOfSheet(SheetName, CaseSensitive ? Qt::CaseSensitive
                                                                         : Qt::CaseInsensitive);
    if (index < 0) {
        // The two modes report a missing sheet differently: an exact search raises, a search in
        // any letter case returns false. The active sheet stays as it was in both.
        if (CaseSensitive)
            throw Exception(u"Das Tabellenblatt \"%1\" gibt es nicht."_s.arg(SheetName));
        return false;
    }
    d->active = index;
    return true;
}

QString THojaCalc::ActiveSheetName() const
{
    const TWorksheet *s = d->sheet();
    return s ? s->Name() : QString();
}

void THojaCalc::SetActiveSheetName(const QString &Value)
{
    const QString name = ValidSheetName(Value);
    // changing() is both the test for an active sheet, without which active is no valid index, and
    // the mark that the workbook has changed.
    if (d->changing())
        d->document->RenameSheet(d->active, name);
}

bool THojaCalc::IsActiveSheetProtected() const
{
    const TWorksheet *s = d->sheet();
    return s && s->Protected();
}

void THojaCalc::AddNewSheet(const QString &NewName)
{
    const QString name = ValidSheetName(NewName);
    if (!d->document)
        return;
    // OpenOffice mode inserts at the second place, or at the first in an empty workbook. Otherwise
    // the sheet goes behind the active one; with active at -1 that is index 0.
    const int at = IsOpenOffice() ? std::min(1, CountSheets()) : d->active + 1;
    d->document->AddSheet(name, at);
    d->active = at;
    d->shown = false;
}

void THojaCalc::SendNumber(int row, int col, double v)
{
    if (TWorksheet *s = d->changing())
        s->SetNumber(row - 1, col - 1, v);
}

void THojaCalc::SendDate(int row, int col, TDateTime v)
{
    if (TWorksheet *s = d->changing()) {
        // The cell gets a real date, and its display format is built from the program's format
        // settings at the time of the call.
        const TFormatSettings &fs = FormatSettings();
        s->SetDate(row - 1, col - 1, v,
                   NeutralDateFormat(fs.ShortDateFormat, fs.DateSeparator, fs.TimeSeparator));
    }
}

void THojaCalc::PutCellText(int row, int col, const QString &text)
{
    if (TWorksheet *s = d->changing())
        s->SetText(row - 1, col - 1, text);
}

void THojaCalc::PutCellFormula(int row, int col, const QString &text)
{
    TWorksheet *s = d->changing();
    if (!s)
        return;
    // Text without "=" is never a formula: "1.5" is stored as a number, "1,5" and "abc" as text.
    if (!text.startsWith(u'=')) {
        if (const auto v = neutralNumber(text))
            s->SetNumber(row - 1, col - 1, *v);
        else
            s->SetText(row - 1, col - 1, text);
        return;
    }
    // A formula that is only a constant is stored as its number, so "=12.5" becomes 12.5.
    if (const auto v = neutralNumber(QStringView(text).mid(1))) {
        s->SetNumber(row - 1, col - 1, *v);
        return;
    }
    // The result stored beside the formula. It is worked out for a plain SUM only; for other
    // formulas it stays 0.
    double value = 0;
    const QRegularExpressionMatch m = sumPattern().match(text);
    if (m.hasMatch()) {
        const int c1 = columnNumber(m.capturedView(1)) - 1;
        const int r1 = m.capturedView(2).toInt() - 1;
        const int c2 = columnNumber(m.capturedView(3)) - 1;
        const int r2 = m.capturedView(4).toInt() - 1;
        // min and max allow a range written backwards. "=SUM(A1:B2)" gives columns 0 to 1 and rows
        // 0 to 1, thus four cells. Formula cells count with their stored result and other kinds
        // are skipped. The cells are read now, so they must be filled before the sum is written.
        for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r) {
            for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c) {
                const TCellValue cell = s->Value(r, c);
                if (cell.Kind == TCellKind::Number || cell.Kind == TCellKind::Formula)
                    value += cell.Number;
            }
        }
    }
    s->SetFormula(row - 1, col - 1, text, value);
}

void THojaCalc::Bold(int row, int col)
{
    TCellFormat f;
    f.Bold = true;
    d->format(row, col, f);
}

void THojaCalc::Italic(int row, int col)
{
    TCellFormat f;
    f.Italic = true;
    d->format(row, col, f);
}

void THojaCalc::BackgroundColor(int row, int col, qint32 color)
{
    const auto bgr = quint32(color);
    TCellFormat f;
    // Swaps red and blue, since color carries red in its lowest byte: 0x0000FF becomes 0xFF0000,
    // and 0x112233 becomes 0x332211. The top byte is dropped.
    f.BackColor = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    d->format(row, col, f);
}

void THojaCalc::FontSize(int row, int col, int size)
{
    TCellFormat f;
    f.FontSize = size;
    d->format(row, col, f);
}

void THojaCalc::ColumnWidth(int col, int width)
{
    TWorksheet *s = d->changing();
    if (!s)
        return;
    // A negative width asks for automatic fitting, and a hidden column is made visible for it.
    if (width < 0) {
        s->SetColumnHidden(col - 1, false);
        s->AutoFitColumn(col - 1);
        return;
    }
    // Divides by 300, rounds and caps at 255: 3000 gives 10, 90000 gives 300 and thus 255. A
    // result of 0 hides the column, which happens for 0 but also for a small width such as 100.
    const double w = std::min(double(Round(width / 100.0 / 3.0)), 255.0);
    s->SetColumnHidden(col - 1, w == 0);
    if (w > 0)
        s->SetColumnWidth(col - 1, w);
}

QString THojaCalc::ValidSheetName(const QString &Name) const
{
    QString result = Name;
    for (QChar &c : result) {
        // Replaces characters that a sheet name must not contain: "Jan/Feb" becomes "Jan_Feb".
        if (QStringView(u":/\\?*[]\"").contains(c))
            c = u'_';
    }
    if (result.trimmed().isEmpty())
        result = u"Plan%1"_s.arg(CountSheets());
    // Excel allows at most 31 characters in a sheet name. The cut comes last, so it applies to the
    // substitute name too.
    return result.left(31);
}
