/*
 * Builds a rich-text editing dialog in code around one QTextEdit, with a toolbar, a draggable
 * indent ruler and a status line. User input runs from the toolbar actions into the editor's
 * cursor or document; the editor's signals then lead back to SelectionChange, UpdateActions and
 * UpdateModified, which set the controls from the text. While SelectionChange writes to the
 * controls, the shared updating flag keeps their handlers from formatting the text in return.
 * Files come in through OpenFile, which looks at the content, and go out through WriteFile, which
 * looks at the extension. The ruler works in points and the document in pixels, so indents are
 * converted in both directions.
 */
#include "reportengine/forms/ufRichEdit.h"

#include "platform/Codepages.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/Guard.h"
#include "platform/PlatformHooks.h"
#include "platform/SysUtils.h"
#include "reportengine/uRTF.h"
#include "ui/Printer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QFontDatabase>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtGui/QTextList>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace ufRichEditDetail {

// Doubles as the marker for a document without a file: FileSave compares the current name with it
// and then asks for a name.
const QString Untitled = QStringLiteral("Unbenannt");
const QString FileFilter = QStringLiteral("Rich Text Files (*.RTF)|*.RTF|Text Files (*.TXT)|*.TXT");
constexpr double RulerAdj = 4.0 / 3.0; // ruler pixels per point
// Distance in pixels from the ruler's left edge to the zero point of its scale; the marker
// arithmetic in SelectionChange and RulerMouseRelease must use the same value.
constexpr int GutterWid = 6;

// Indents of the paragraph in points, as the ruler shows them: the first line absolute,
// the other lines relative to it, the right indent.
struct Indents
{
    double first = 0;
    double left = 0;
    double right = 0;
};

// Document pixels (1/96 inch) to points and back.
double PxToPt(double px)
{
    // 96 pixels are one inch and so 72 points, which gives the factor 0.75.
    return px * 0.75;
}
double PtToPx(double pt)
{
    return pt / 0.75;
}

// Qt stores the left margin for the whole paragraph and the first line's offset from it; the ruler
// wants the first line as the base. A margin of 40 px with a text indent of -20 px gives first =
// 15 pt and left = 15 pt, a hanging indent. RulerMouseRelease turns this back with leftMargin =
// first + left and textIndent = -left.
Indents IndentsOf(const QTextBlockFormat &f)
{
    Indents i;
    i.first = PxToPt(f.leftMargin() + f.textIndent());
    i.left = PxToPt(-f.textIndent());
    i.right = PxToPt(f.rightMargin());
    return i;
}

} // namespace ufRichEditDetail

// Widgets and actions here are plain pointers; Qt's parent chain deletes them, not this struct.
struct TfRichEdit::Private
{
    QToolBar *toolBar = nullptr;
    QTextEdit *editor = nullptr;
    QComboBox *fontName = nullptr;
    QSpinBox *fontSize = nullptr;
    QFrame *ruler = nullptr;
    QLabel *rulerTicks = nullptr;
    QFrame *rulerLine = nullptr;
    QLabel *firstInd = nullptr;
    QLabel *leftInd = nullptr;
    QLabel *rightInd = nullptr;
    QStatusBar *statusBar = nullptr;
    QLabel *statusPos = nullptr;
    QLabel *statusModified = nullptr;
    QLabel *statusHint = nullptr;
    QAction *actNew = nullptr, *actOpen = nullptr, *actSave = nullptr, *actSaveAs = nullptr,
            *actPrint = nullptr, *actExit = nullptr;
    QAction *actUndo = nullptr, *actCut = nullptr, *actCopy = nullptr, *actPaste = nullptr,
            *actFont = nullptr;
    QAction *actBold = nullptr, *actItalic = nullptr, *actUnderline = nullptr,
            *actBullets = nullptr;
    QAction *actLeft = nullptr, *actCenter = nullptr, *actRight = nullptr;
    QString fileName = ufRichEditDetail::Untitled;
    bool flatTextOnly = false;
    // True while SelectionChange fills the toolbar; the formatting handlers return at once when it
    // is set.
    bool updating = false;
    // Set on the first show, so that the file from the command line is loaded once and not again
    // after a hide and show.
    bool shown = false;
    // The ruler marker being dragged, null between drags. Move and release events for another
    // marker are ignored.
    QWidget *dragging = nullptr;
    // Half the marker's width, taken at the press, so that the marker's centre and not its left
    // edge counts as the indent position.
    int dragOfs = 0;
};

TfRichEdit::TfRichEdit(QWidget *parent) : QDialog(parent), d(std::make_unique<Private>())
{
    using namespace ufRichEditDetail;
    setObjectName(QStringLiteral("fRichEdit"));
    setWindowTitle(QStringLiteral("Rich Text bearbeiten..."));
    // The child widgets do not exist yet. Qt holds back the resize event of a hidden widget until
    // it is shown, so resizeEvent finds the ruler and editor in place.
    resize(640, 420);
    setAcceptDrops(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    d->toolBar = new QToolBar(this);
    d->toolBar->setObjectName(QStringLiteral("ToolBar"));
    layout->addWidget(d->toolBar);

    auto action = [this](const QString &name, const QString &text, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        // Adding the action to the dialog itself makes its shortcut work even if it has no toolbar
        // button, as with Alt+X for actFileExit.
        addAction(a);
        return a;
    };
    // Wraps a handler so that it runs through RunGuarded under the given caption; OpenFile, for
    // one, reports failure by throwing. The body is copied into the closure because it is called
    // long after the constructor has returned.
    auto guarded = [this](const QString &what, std::function<void()> body) {
        return [this, what, body] { RunGuarded(this, what, body); };
    };

    auto *back = new QToolButton(d->toolBar);
    back->setObjectName(QStringLiteral("btnZurueck"));
    back->setText(QStringLiteral("Zurück"));
    connect(back, &QToolButton::clicked, this, &QDialog::accept);
    d->toolBar->addWidget(back);

    d->actNew = action(QStringLiteral("actFileNew"), QStringLiteral("&New"), QKeySequence::New);
    d->actOpen =
        action(QStringLiteral("actFileOpen"), QStringLiteral("&Open..."), QKeySequence::Open);
    d->actSave = action(QStringLiteral("actFileSave"), QStringLiteral("&Save"), QKeySequence::Save);
    d->actSaveAs = action(QStringLiteral("actFileSaveAs"), QStringLiteral("Save &As..."), {});
    d->actPrint =
        action(QStringLiteral("actFilePrint"), QStringLiteral("&Print"), QKeySequence::Print);
    d->actExit = action(QStringLiteral("actFileExit"), QStringLiteral("E&xit"),
                        QKeySequence(Qt::ALT | Qt::Key_X));
    d->actUndo = action(QStringLiteral("actEditUndo"), QStringLiteral("&Undo"), QKeySequence::Undo);
    d->actCut = action(QStringLiteral("actEditCut"), QStringLiteral("Cu&t"), QKeySequence::Cut);
    d->actCopy = action(QStringLiteral("actEditCopy"), QStringLiteral("&Copy"), QKeySequence::Copy);
    d->actPaste =
        action(QStringLiteral("actEditPaste"), QStringLiteral("&Paste"), QKeySequence::Paste);
    d->actFont = action(QStringLiteral("actEditFont"), QStringLiteral("&Font..."), {});
    d->actBold = action(QStringLiteral("actBold"), QStringLiteral("Fett"), {});
    d->actItalic = action(QStringLiteral("actItalic"), QStringLiteral("Kursiv"), {});
    d->actUnderline = action(QStringLiteral("actUnderline"), QStringLiteral("Unterstrichen"), {});
    d->actLeft = action(QStringLiteral("actAlignLeft"), QStringLiteral("Links"), {});
    d->actCenter = action(QStringLiteral("actAlignCenter"), QStringLiteral("Zentriert"), {});
    d->actRight = action(QStringLiteral("actAlignRight"), QStringLiteral("Rechts"), {});
    d->actBullets = action(QStringLiteral("actBullets"), QStringLiteral("Aufzählung"), {});
    for (QAction *a : {d->actBold, d->actItalic, d->actUnderline, d->actLeft, d->actCenter,
                       d->actRight, d->actBullets})
        a->setCheckable(true);
    // the alignment values as tags: left 0, right 1, centre 2
    d->actLeft->setData(0);
    d->actCenter->setData(2);
    d->actRight->setData(1);
    // An action group is exclusive by default, so checking one alignment unchecks the other two;
    // SelectionChange relies on this and only ever checks one.
    auto *alignGroup = new QActionGroup(this);
    for (QAction *a : {d->actLeft, d->actCenter, d->actRight})
        alignGroup->addAction(a);

    for (QAction *a : {d->actNew, d->actOpen, d->actSave, d->actPrint})
        d->toolBar->addAction(a);
    d->toolBar->addSeparator();
    for (QAction *a : {d->actCut, d->actCopy, d->actPaste, d->actUndo})
        d->toolBar->addAction(a);
    d->toolBar->addSeparator();

    d->fontName = new QComboBox(d->toolBar);
    d->fontName->setObjectName(QStringLiteral("FontName"));
    QStringList families = QFontDatabase::families();
    families.sort();
    d->fontName->addItems(families);
    d->fontName->setMinimumWidth(140);
    d->toolBar->addWidget(d->fontName);
    d->fontSize = new QSpinBox(d->toolBar);
    d->fontSize->setObjectName(QStringLiteral("FontSize"));
    d->fontSize->setRange(1, 1638);
    d->toolBar->addWidget(d->fontSize);
    d->toolBar->addSeparator();
    for (QAction *a : {d->actBold, d->actItalic, d->actUnderline})
        d->toolBar->addAction(a);
    d->toolBar->addSeparator();
    for (QAction *a : {d->actLeft, d->actCenter, d->actRight})
        d->toolBar->addAction(a);
    d->toolBar->addSeparator();
    d->toolBar->addAction(d->actBullets);

    d->ruler = new QFrame(this);
    d->ruler->setObjectName(QStringLiteral("Ruler"));
    d->ruler->setFixedHeight(26);
    d->rulerTicks = new QLabel(d->ruler);
    // The scale is plain text, a hundred tab-separated bars in a label far wider than the dialog;
    // the ruler frame clips what does not fit.
    QString ticks;
    for (int i = 0; i < 100; ++i)
        ticks += QStringLiteral("\t|");
    d->rulerTicks->setText(ticks);
    d->rulerTicks->setGeometry(GutterWid, 2, 4000, 12);
    d->rulerLine = new QFrame(d->ruler);
    d->rulerLine->setObjectName(QStringLiteral("RulerLine"));
    d->rulerLine->setFrameShape(QFrame::HLine);
    d->rulerLine->setGeometry(GutterWid, 14, 100, 2);
    // The labels have no mouse handling of their own, so the dialog watches them through
    // eventFilter. The starting x is provisional: SelectionChange places the markers and keeps
    // only their y.
    auto marker = [this](const QString &name, const QString &glyph, int top) {
        auto *m = new QLabel(glyph, d->ruler);
        m->setObjectName(name);
        m->setGeometry(GutterWid, top, 9, 9);
        m->setAlignment(Qt::AlignCenter);
        m->installEventFilter(this);
        return m;
    };
    d->firstInd = marker(QStringLiteral("FirstInd"), QStringLiteral("▼"), 2);
    d->leftInd = marker(QStringLiteral("LeftInd"), QStringLiteral("▲"), 15);
    d->rightInd = marker(QStringLiteral("RightInd"), QStringLiteral("▲"), 15);
    layout->addWidget(d->ruler);

    d->editor = new QTextEdit(this);
    d->editor->setObjectName(QStringLiteral("Editor"));
    d->editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(d->editor, 1);

    d->statusBar = new QStatusBar(this);
    d->statusBar->setObjectName(QStringLiteral("StatusBar"));
    d->statusBar->setSizeGripEnabled(false);
    d->statusPos = new QLabel(d->statusBar);
    d->statusPos->setObjectName(QStringLiteral("StatusPos"));
    // wide enough for four-digit lines and columns in the font the desktop gives it
    d->statusPos->setFixedWidth(d->statusPos->fontMetrics().horizontalAdvance(
                                    QStringLiteral("Zeile: 9999   Spalte: 9999")) +
                                12);
    d->statusModified = new QLabel(d->statusBar);
    d->statusModified->setObjectName(QStringLiteral("StatusModified"));
    // The width is fixed for the text "Geändert", so the fields after it do not shift when
    // UpdateModified empties or fills the label.
    d->statusModified->setFixedWidth(
        d->statusModified->fontMetrics().horizontalAdvance(QStringLiteral("Geändert")) + 16);
    d->statusModified->setAlignment(Qt::AlignCenter);
    d->statusHint = new QLabel(d->statusBar);
    d->statusHint->setObjectName(QStringLiteral("StatusHint"));
    d->statusHint->setFixedWidth(50);
    d->statusBar->addWidget(d->statusPos);
    d->statusBar->addWidget(d->statusModified);
    d->statusBar->addWidget(d->statusHint);
    layout->addWidget(d->statusBar);

    // default text attributes: the class library's default font
    QTextCharFormat defaults;
    defaults.setFontFamilies(
        QStringList{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    defaults.setFontPointSize(10);
    d->editor->setCurrentCharFormat(defaults);

    connect(d->actNew, &QAction::triggered, this,
            guarded(QStringLiteral("Neu"), [this] { FileNew(); }));
    connect(d->actOpen, &QAction::triggered, this,
            guarded(QStringLiteral("Öffnen"), [this] { FileOpen(); }));
    connect(d->actSave, &QAction::triggered, this,
            guarded(QStringLiteral("Speichern"), [this] { FileSave(); }));
    connect(d->actSaveAs, &QAction::triggered, this,
            guarded(QStringLiteral("Speichern unter"), [this] { FileSaveAs(); }));
    connect(d->actPrint, &QAction::triggered, this,
            guarded(QStringLiteral("Drucken"), [this] { FilePrint(); }));
    // Closing a QDialog ends in reject, whereas the "Zurück" button calls accept; a caller that
    // looks at the dialog result sees the difference.
    connect(d->actExit, &QAction::triggered, this, &QDialog::close);
    connect(d->actUndo, &QAction::triggered, this, [this] {
        // Undo is passed on only if the editor is visible or its window has already been created;
        // the second test still holds while the editor is hidden again.
        if (d->editor->isVisible() || d->editor->testAttribute(Qt::WA_WState_Created))
            d->editor->undo();
    });
    connect(d->actCut, &QAction::triggered, d->editor, &QTextEdit::cut);
    connect(d->actCopy, &QAction::triggered, d->editor, &QTextEdit::copy);
    connect(d->actPaste, &QAction::triggered, d->editor, &QTextEdit::paste);
    connect(d->actFont, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, d->editor->currentFont(), this);
        if (ok) {
            QTextCharFormat fmt;
            // setFont fills in every font property, so family, size, weight and slant of the
            // selection are all replaced, unlike the single-property formats of the handlers
            // below.
            fmt.setFont(f);
            ApplyCharFormat(fmt);
        }
    });
    connect(d->actBold, &QAction::triggered, this, [this](bool on) {
        if (d->updating)
            return;
        QTextCharFormat fmt;
        fmt.setFontWeight(on ? QFont::Bold : QFont::Normal);
        ApplyCharFormat(fmt);
    });
    connect(d->actItalic, &QAction::triggered, this, [this](bool on) {
        if (d->updating)
            return;
        QTextCharFormat fmt;
        fmt.setFontItalic(on);
        ApplyCharFormat(fmt);
    });
    connect(d->actUnderline, &QAction::triggered, this, [this](bool on) {
        if (d->updating)
            return;
        QTextCharFormat fmt;
        fmt.setFontUnderline(on);
        ApplyCharFormat(fmt);
    });
    connect(d->fontSize, &QSpinBox::valueChanged, this, [this](int size) {
        // setValue in SelectionChange emits this signal too. Without the test, placing the cursor
        // in 10.5 pt text would show 11 and at once format the text to 11.
        if (d->updating)
            return;
        QTextCharFormat fmt;
        fmt.setFontPointSize(size);
        ApplyCharFormat(fmt);
    });
    connect(d->fontName, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        // The same guard for setCurrentText; an empty name means no entry is selected and must not
        // become a font family.
        if (d->updating || name.isEmpty())
            return;
        QTextCharFormat fmt;
        fmt.setFontFamilies(QStringList{name});
        ApplyCharFormat(fmt);
    });
    connect(alignGroup, &QActionGroup::triggered, this, [this](QAction *a) {
        if (d->updating)
            return;
        // The order must match the tags set on the actions: index 0 left, 1 right, 2 centre.
        static const Qt::Alignment byTag[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
        d->editor->setAlignment(byTag[std::clamp(a->data().toInt(), 0, 2)]);
        SelectionChange();
    });
    connect(d->actBullets, &QAction::triggered, this, [this](bool on) {
        if (d->updating)
            return;
        QTextCursor c = d->editor->textCursor();
        if (on) {
            c.createList(QTextListFormat::ListDisc);
        } else if (QTextList *list = c.currentList()) {
            list->remove(c.block());
            // The format has to be read after the removal, since one taken before would still tie
            // the paragraph to the list. Removing it also turns the list's indent into a paragraph
            // indent, which is reset to 0 here to bring the text back to the margin.
            QTextBlockFormat bf = c.blockFormat();
            bf.setIndent(0);
            c.setBlockFormat(bf);
        }
        // Changing a list or paragraph format need not move the cursor, so the toolbar and ruler
        // are refreshed by hand.
        SelectionChange();
    });

    connect(d->editor, &QTextEdit::cursorPositionChanged, this, [this] { SelectionChange(); });
    connect(d->editor, &QTextEdit::selectionChanged, this, [this] { UpdateActions(); });
    connect(d->editor, &QTextEdit::undoAvailable, this, [this] { UpdateActions(); });
    // The connection belongs to this document object. Loading therefore fills the existing
    // document; putting another one into the editor would cut off the modified display.
    connect(d->editor->document(), &QTextDocument::modificationChanged, this,
            [this] { UpdateModified(); });
    connect(d->editor, &QTextEdit::textChanged, this, [this] { UpdateModified(); });

    SetFileName(Untitled);
    SelectionChange();
    UpdateActions();
}

// Defined here because deleting through the unique_ptr needs the complete Private type.
TfRichEdit::~TfRichEdit() = default;

bool TfRichEdit::FlatTextOnly() const
{
    return d->flatTextOnly;
}

// Switches only the controls. Formatting already in the text stays, and WriteFile still goes by
// the file extension, not by this flag. UpdateActions does not touch the actions disabled here, so
// they stay disabled while the cursor moves.
void TfRichEdit::SetFlatTextOnly(bool value)
{
    d->flatTextOnly = value;
    for (QAction *a : {d->actBold, d->actItalic, d->actUnderline, d->actLeft, d->actCenter,
                       d->actRight, d->actBullets})
        a->setEnabled(!value);
    d->fontName->setEnabled(!value);
    d->fontSize->setEnabled(!value);
    d->ruler->setVisible(!value);
}

// The editor stays owned by the dialog; callers must not delete it or keep the pointer beyond the
// dialog's life.
QTextEdit *TfRichEdit::Editor() const
{
    return d->editor;
}

QTextDocument *TfRichEdit::Document() const
{
    return d->editor->document();
}

const QString &TfRichEdit::FileName() const
{
    return d->fileName;
}

// The full path is kept for saving, while the title shows just the last part: "/tmp/brief.rtf"
// becomes "brief.rtf" followed by the application title.
void TfRichEdit::SetFileName(const QString &fileName)
{
    d->fileName = fileName;
    setWindowTitle(Format(QStringLiteral("%s - %s"),
                          {QFileInfo(fileName).fileName(), Platform::ApplicationTitle()}));
}

// Merging leaves alone what the given format does not set, so a toggle passes just its own
// property. The focus goes back to the text because the font box and size field take it when used.
void TfRichEdit::ApplyCharFormat(const QTextCharFormat &format)
{
    // the selection, or the attributes of what is typed next
    d->editor->mergeCurrentCharFormat(format);
    d->editor->setFocus();
}

// Brings the ruler, toolbar and status line in line with the paragraph and character at the
// cursor. It must also be called after changes that leave the cursor where it is, such as
// alignment, list, indent or a resize.
void TfRichEdit::SelectionChange()
{
    using namespace ufRichEditDetail;
    d->updating = true;
    const QTextCursor c = d->editor->textCursor();
    const Indents ind = IndentsOf(c.blockFormat());
    // The 2 is the gutter of 6 less half of the 9-pixel marker, 4, so the marker's centre sits on
    // the indent. With first = 15 pt the marker goes to 20 + 2 = 22, and RulerMouseRelease gets 15
    // back from (22 + 4 - 6) / RulerAdj.
    d->firstInd->move(int(std::trunc(ind.first * RulerAdj)) + 2, d->firstInd->y());
    d->leftInd->move(int(std::trunc((ind.left + ind.first) * RulerAdj)) + 2, d->leftInd->y());
    // Measured from the ruler's right edge, so it depends on the current width. For right = 15 pt
    // the marker stands (15 + 6) * 4/3 + 6 = 34 pixels before that edge.
    d->rightInd->move(d->ruler->contentsRect().width() -
                          int(std::trunc((ind.right + GutterWid) * RulerAdj)) - GutterWid,
                      d->rightInd->y());
    const QTextCharFormat f = d->editor->currentCharFormat();
    d->actBold->setChecked(f.fontWeight() >= QFont::DemiBold);
    d->actItalic->setChecked(f.fontItalic());
    d->actUnderline->setChecked(f.fontUnderline());
    d->actBullets->setChecked(c.currentList() != nullptr);
    // A character format without a size reports 0; the editor's own font then supplies the value.
    // The spin box holds whole points, so fractions are rounded.
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : d->editor->font().pointSizeF();
    d->fontSize->setValue(int(std::lround(size)));
    const QStringList families = f.fontFamilies().toStringList();
    d->fontName->setCurrentText(families.isEmpty() ? d->editor->font().family() : families.first());
    // Whatever is neither right nor centred counts as left, justified paragraphs included.
    const Qt::Alignment a = c.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight)
        d->actRight->setChecked(true);
    else if (a & Qt::AlignHCenter)
        d->actCenter->setChecked(true);
    else
        d->actLeft->setChecked(true);
    // Cleared only after the last control has been set; the two calls below change labels and
    // enabled states, which trigger no formatting.
    d->updating = false;
    UpdateCursorPos();
    UpdateActions();
}

// Shows line and column of the selection's start, counted in lines as wrapped on screen. If the
// paragraphs before take 3 and 1 lines and the cursor is in the second line of the next one, line
// is 4 + 1 = 5 and "6" is shown. It walks through every paragraph before the cursor, so the cost
// grows with the position in the text.
void TfRichEdit::UpdateCursorPos()
{
    const QTextCursor c = d->editor->textCursor();
    const int start = c.selectionStart();
    const QTextBlock block = d->editor->document()->findBlock(start);
    // lines as shown: the wrapped lines of the paragraphs before, then the line in this one
    int line = 0;
    // A paragraph not laid out yet has no lines and counts as one.
    for (QTextBlock b = d->editor->document()->begin(); b.isValid() && b != block; b = b.next())
        line += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    // Without a usable layout the column is counted from the start of the paragraph instead of the
    // wrapped line.
    int lineStart = block.position();
    if (QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        // The layout counts positions from the start of its own paragraph, hence the subtraction
        // here and the addition of the block position below.
        const QTextLine l = layout->lineForTextPosition(start - block.position());
        if (l.isValid()) {
            line += l.lineNumber();
            lineStart = block.position() + l.textStart();
        }
    }
    d->statusPos->setText(
        Format(QStringLiteral("Zeile: %3d   Spalte: %3d"), {line + 1, start - lineStart + 1}));
}

void TfRichEdit::UpdateModified()
{
    d->statusModified->setText(d->editor->document()->isModified() ? QStringLiteral("Geändert")
                                                                   : QString());
}

// Cut and copy depend on a selection, undo on the document's history, and paste on what the
// clipboard holds at the moment of the call.
void TfRichEdit::UpdateActions()
{
    const bool selection = d->editor->textCursor().hasSelection();
    d->actCut->setEnabled(selection);
    d->actCopy->setEnabled(selection);
    d->actUndo->setEnabled(d->editor->document()->isUndoAvailable());
    d->actPaste->setEnabled(d->editor->canPaste());
}

void TfRichEdit::FileNew()
{
    // Going back to the placeholder name makes the next FileSave ask for a file instead of writing
    // over the previous one.
    SetFileName(ufRichEditDetail::Untitled);
    d->editor->clear();
    d->editor->document()->setModified(false);
    UpdateModified();
}

void TfRichEdit::FileOpen()
{
    TFileDialogRequest request;
    request.filter = ufRichEditDetail::FileFilter;
    request.initialDir = QCoreApplication::applicationDirPath();
    const QString file = PromptOpenFileName(request);
    if (file.isEmpty())
        return;
    OpenFile(file);
}

// Content decides the format, not the extension: a .txt file that holds RTF goes through the RTF
// reader, and anything not recognised as RTF is read as Cp1252 text. If the file cannot be opened,
// the exception comes before the document or the name is touched.
void TfRichEdit::OpenFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(Format(QStringLiteral("Die Datei %s kann nicht geöffnet werden: %s"),
                               {fileName, file.errorString()}));
    const QByteArray bytes = file.readAll();
    if (LooksLikeRtf(bytes)) {
        QString error;
        // A reading error leads to a warning, not to an exit; the steps below still run and the
        // file name is taken over.
        if (!RtfToDocument(bytes, *d->editor->document(), &error))
            MessageDlg(Format(QStringLiteral("Die Datei %s ist beschädigt: %s Angezeigt wird, "
                                             "was gelesen werden konnte."),
                              {fileName, error}),
                       mtWarning, mbOK);
    } else {
        d->editor->setPlainText(Cp1252::toUnicode(bytes));
    }
    SetFileName(fileName);
    d->editor->setFocus();
    // Has to follow the loading, because filling the document can itself mark it as modified.
    d->editor->document()->setModified(false);
    UpdateModified();
    SelectionChange();
}

// The extension decides the format: "notes.TXT" is written as plain text, every other name, even
// one without an extension, as RTF. The bytes are complete before the target file is touched.
void TfRichEdit::WriteFile(const QString &fileName)
{
    QByteArray bytes;
    if (fileName.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
        QString text = d->editor->document()->toPlainText();
        // Qt separates paragraphs with a single line feed; the text file gets CR LF.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        bytes = Cp1252::fromUnicode(text);
    } else {
        bytes = DocumentToRtf(*d->editor->document());
    }
    Platform::ReplaceFileWith(fileName, bytes);
}

// Returns false if the user backs out of the Save As path. The modified mark is cleared only after
// WriteFile has returned, so an exception leaves the text marked as changed.
bool TfRichEdit::FileSave()
{
    if (d->fileName == ufRichEditDetail::Untitled)
        return FileSaveAs();
    WriteFile(d->fileName);
    d->editor->document()->setModified(false);
    UpdateModified();
    return true;
}

bool TfRichEdit::FileSaveAs()
{
    TFileDialogRequest request;
    request.filter = ufRichEditDetail::FileFilter;
    request.initialDir = QCoreApplication::applicationDirPath();
    request.fileName = d->fileName;
    request.defaultExt = QStringLiteral("rtf");
    const QString file = PromptSaveFileName(request);
    if (file.isEmpty())
        return false;
    // No and Cancel have the same effect: nothing is written, and name and modified mark stay as
    // they were.
    if (QFileInfo::exists(file) &&
        MessageDlg(Format(QStringLiteral("%s existiert bereits! Wollen Sie die Datei "
                                         "überschreiben?"),
                          {file}),
                   mtConfirmation, mbYesNoCancel) != mrYes)
        return false;
    WriteFile(file);
    // The new name is taken only after the write, so an exception from it leaves the dialog on the
    // old file.
    SetFileName(file);
    d->editor->document()->setModified(false);
    UpdateModified();
    return true;
}

// There are two ways to back out, the printer setup and the choice of output; nothing is printed
// unless both return true.
void TfRichEdit::FilePrint()
{
    // the program's printer, set up in the print dialog; a PDF file where none is set up
    if (!PromptPrinterSetup())
        return;
    TPrinter &printer = Printer();
    printer.SetTitle(d->fileName);
    if (!printer.ChooseOutput())
        return;
    d->editor->document()->print(&printer.Device());
}

void TfRichEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    UpdateCursorPos();
    UpdateModified();
    d->editor->setFocus();
    if (!d->shown) {
        // Set before the file is opened, so another show event during loading or its message box
        // cannot start the loading again.
        d->shown = true;
        const QStringList args = QCoreApplication::arguments();
        // Argument 0 is the program itself. The file test skips switches and names that do not
        // exist.
        if (args.size() > 1 && QFileInfo(args[1]).isFile())
            RunGuarded(this, QStringLiteral("Öffnen"), [&] { OpenFile(args[1]); });
    }
}

void TfRichEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfRichEdit::dropEvent(QDropEvent *event)
{
    // Only the first of several dropped files is opened, and only if it is local; dragEnterEvent
    // has checked no more than that there are URLs.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    const QString file = urls.first().toLocalFile();
    RunGuarded(this, QStringLiteral("Öffnen"), [&] { OpenFile(file); });
}

void TfRichEdit::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int width = d->ruler->contentsRect().width();
    // The line leaves a gutter free at both ends, so a ruler 640 wide gets a line of 628; a ruler
    // narrower than both gutters gives 0, not a negative width.
    d->rulerLine->setGeometry(ufRichEditDetail::GutterWid, d->rulerLine->y(),
                              std::max(0, width - 2 * ufRichEditDetail::GutterWid),
                              d->rulerLine->height());
    // The right marker is placed from the right edge and would otherwise stay at its old distance
    // from the left.
    SelectionChange();
}

// Sends the mouse events of the three ruler markers to the drag methods and consumes them by
// returning true; everything else goes on to QDialog.
bool TfRichEdit::eventFilter(QObject *watched, QEvent *event)
{
    auto *marker = qobject_cast<QWidget *>(watched);
    if (marker && (marker == d->firstInd || marker == d->leftInd || marker == d->rightInd)) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            RulerMousePress(marker, static_cast<QMouseEvent *>(event)->position().toPoint().x());
            return true;
        case QEvent::MouseMove:
            RulerMouseMove(marker, static_cast<QMouseEvent *>(event)->position().toPoint().x());
            return true;
        case QEvent::MouseButtonRelease:
            RulerMouseRelease(marker);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Starts a drag and centres the marker under the pointer. The x is relative to the marker, so its
// own position is added: a marker at 40 pressed at 7 moves to 40 + 7 - 4 = 43.
void TfRichEdit::RulerMousePress(QWidget *marker, int x)
{
    d->dragOfs = marker->width() / 2;
    d->dragging = marker;
    marker->move(std::max(0, marker->x() + x - d->dragOfs), marker->y());
}

// The marker moves with the pointer, so each x refers to its latest position. The text is left
// alone until the release.
void TfRichEdit::RulerMouseMove(QWidget *marker, int x)
{
    if (d->dragging == marker)
        marker->move(std::max(0, marker->x() + x - d->dragOfs), marker->y());
}

// Turns the marker's place into an indent, the reverse of the arithmetic in SelectionChange, and
// applies it to the paragraphs of the selection. Indents not touched by the drag come from the
// paragraph itself.
void TfRichEdit::RulerMouseRelease(QWidget *marker)
{
    using namespace ufRichEditDetail;
    if (d->dragging != marker)
        return;
    d->dragging = nullptr;
    Indents ind = IndentsOf(d->editor->textCursor().blockFormat());
    const int ofs = d->dragOfs;
    if (marker == d->firstInd || marker == d->leftInd) {
        if (marker == d->firstInd)
            ind.first = std::trunc((d->firstInd->x() + ofs - GutterWid) / RulerAdj);
        // Recomputed when the first-line marker moves as well, so that the other lines stay where
        // they are. With both at fixed scale positions 15 and 30 pt, left is 15; dragging the
        // first line to 30 makes it 0, and the left margin remains 30 pt.
        ind.left = std::trunc((d->leftInd->x() + ofs - GutterWid) / RulerAdj) - ind.first;
    } else {
        // Undoes the placing of the right marker: 34 pixels before the edge give (34 + 4 - 2) /
        // RulerAdj = 27, less 12 makes 15 pt again.
        ind.right =
            std::trunc((d->ruler->contentsRect().width() + ofs - marker->x() - 2) / RulerAdj) - 12;
    }
    QTextBlockFormat bf;
    bf.setTextIndent(-PtToPx(ind.left));
    bf.setLeftMargin(PtToPx(ind.first + ind.left));
    // A marker dragged close to the right edge can give a negative value, which is held at 0.
    bf.setRightMargin(std::max(0.0, PtToPx(ind.right)));
    // Merging changes only the three indents and keeps alignment, list and other paragraph
    // settings. textCursor returns a copy, but edits made through it act on the document.
    d->editor->textCursor().mergeBlockFormat(bf);
    // Puts the markers back on the stored values, since truncation to whole points can move them
    // slightly from where they were dropped.
    SelectionChange();
}
