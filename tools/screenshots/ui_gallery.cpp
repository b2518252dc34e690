// Builds a sample invoice form from the shared input components, renders it offscreen
// together with the pop-up calculator and the progress window, and writes one PNG; with a
// second file name also the program's question box as the dialog seam shows it.
//
//   ui_gallery <out.png> [message.png]
#include "platform/FormatSettings.h"
#include "ui/CheckComboBox.h"
#include "ui/EditNumeric.h"
#include "ui/KeyboardNavigation.h"
#include "ui/QtServices.h"
#include "ui/uTEdit.h"
#include "ui/ufSmallCalculator.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleFactory>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Composes one picture from real widgets: an invoice form, a calculator attached to its gross
// amount and a progress window are shown offscreen, grabbed as images and painted on a canvas.
// SampleForm carries the form and the one field main needs again. BuildForm fills it using fixed
// coordinates, and DrawShadow and DrawWindow add the look of a desktop around the grabbed images.
// Style, font and number format are set before the form is built. With a second argument, a modal
// message box is caught from inside its own event loop and saved as another picture.
struct SampleForm
{
    QDialog form;
    // Owned by the form through its parent chain; null until BuildForm has run.
    TEditNumeric *edBrutto = nullptr;
};

// The text starts 3 pixels below the row's top to line up with the 24 pixel high fields. There is
// no layout, so the label has to be sized to its text here.
QLabel *AddLabel(QWidget *parent, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->move(left, top + 3);
    label->adjustSize();
    return label;
}

// Returns the concrete type, so a call can create, place and keep a widget in one expression.
template <typename Widget>
Widget *Place(Widget *widget, const QString &name, int left, int top, int width)
{
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, 24);
    return widget;
}

void BuildForm(SampleForm &sample)
{
    // Widgets created below get the form or a group box as parent and are freed with it. Positions
    // within a group box are relative to that box.
    QDialog &form = sample.form;
    form.setObjectName(u"fRechnungErfassen"_s);
    form.setWindowTitle(u"Lumerant - Eingangsrechnung erfassen"_s);
    form.resize(600, 392);

    auto *head = new QGroupBox(u"Rechnungskopf"_s, &form);
    head->setGeometry(10, 8, 580, 176);
    AddLabel(head, u"Kreditor"_s, 12, 26);
    auto *edKonto = Place(new TEditNumeric(head), u"edKonto"_s, 110, 26, 110);
    edKonto->SetMORVEKKonto(true);
    edKonto->SetMORVEKKontoSA(true);
    edKonto->setText(u"70010.2"_s);
    auto *lbName = AddLabel(head, u"Bürobedarf Lindner GmbH, Kassel"_s, 230, 26);
    lbName->setStyleSheet(u"color: #000080; font-weight: bold"_s);
    // Bold text is wider than the text AddLabel measured, so the label is sized again.
    lbName->adjustSize();

    AddLabel(head, u"Belegnummer"_s, 12, 58);
    Place(new QLineEdit(u"RE-2024-0815"_s, head), u"edBelegNr"_s, 110, 58, 110);
    AddLabel(head, u"Belegdatum"_s, 300, 58);
    auto *edDatum = Place(new QLineEdit(u"12.03.2024"_s, head), u"edBelegDatum"_s, 400, 58, 100);
    // textEdited fires only for user input, not for setText. Passing the field as context drops
    // the connection when it is destroyed.
    QObject::connect(edDatum, &QLineEdit::textEdited, edDatum,
                     [edDatum] { AutoDateSeparator(edDatum); });

    AddLabel(head, u"Periode"_s, 12, 90);
    auto *edPeriode = Place(new QLineEdit(u"03.2024"_s, head), u"edPeriode"_s, 110, 90, 110);
    QObject::connect(edPeriode, &QLineEdit::textEdited, edPeriode,
                     [edPeriode] { AutoPeriodSeparator(edPeriode); });
    AddLabel(head, u"Währung"_s, 300, 90);
    auto *cbWaehrung = Place(new QComboBox(head), u"cbWaehrung"_s, 400, 90, 100);
    cbWaehrung->addItems({u"EUR"_s, u"CHF"_s, u"USD"_s});
    LockField(cbWaehrung, lockReadOnlyGray);

    AddLabel(head, u"Erfasst von"_s, 12, 122);
    auto *edErfasser = Place(new QLineEdit(u"Schneider"_s, head), u"edErfasser"_s, 110, 122, 110);
    // A different lock mode from the grey fields, so the picture shows both side by side.
    LockField(edErfasser, lockReadOnly);
    auto *cbGesperrt =
        Place(new QCheckBox(u"Zahlung gesperrt"_s, head), u"cbGesperrt"_s, 300, 122, 160);
    cbGesperrt->setChecked(true);
    LockField(cbGesperrt, lockReadOnlyGray);

    auto *amounts = new QGroupBox(u"Beträge"_s, &form);
    amounts->setGeometry(10, 192, 580, 148);
    AddLabel(amounts, u"Steuerschlüssel"_s, 12, 26);
    auto *edSteuer = Place(new TEditNumeric(amounts), u"edSteuer"_s, 110, 26, 110);
    edSteuer->SetAutoDezimalPlaces(-1);
    edSteuer->setText(u"9"_s);
    LockField(edSteuer, lockDefault);
    AddLabel(amounts, u"Netto"_s, 300, 26);
    auto *edNetto = Place(new TEditNumeric(amounts), u"edNetto"_s, 400, 26, 100);
    edNetto->SetValue(1000);
    LockField(edNetto, lockReadOnlyGray);
    AddLabel(amounts, u"EUR"_s, 506, 26);

    AddLabel(amounts, u"Kostenstellen"_s, 12, 58);
    auto *cbKST = Place(new TCheckComboBox(amounts), u"cbKostenstellen"_s, 110, 58, 390);
    cbKST->SetCheckBoxes(true);
    cbKST->SetDivider(u", "_s);
    cbKST->addItems({u"100 Verwaltung"_s, u"200 Vertrieb"_s, u"310 Lager"_s, u"400 Fertigung"_s});
    // The indexes refer to items already added: 0 and 2 tick 100 Verwaltung and 310 Lager.
    cbKST->SetSelected(0, true);
    cbKST->SetSelected(2, true);

    AddLabel(amounts, u"Bruttobetrag"_s, 12, 90);
    sample.edBrutto = Place(new TEditNumeric(amounts), u"edBrutto"_s, 110, 90, 110);
    sample.edBrutto->SetEnableCalculator(true);
    // 1190 is the net amount of 1000 plus the 190 that main types into the calculator.
    sample.edBrutto->SetValue(1190);
    AddLabel(amounts, u"EUR"_s, 226, 90);
    AddLabel(amounts, u"Skonto %"_s, 300, 90);
    auto *edSkonto = Place(new TEditNumeric(amounts), u"edSkonto"_s, 400, 90, 100);
    edSkonto->SetValue(2);

    auto *btOK = new QPushButton(u"OK (F3)"_s, &form);
    btOK->setObjectName(u"btOK"_s);
    btOK->setGeometry(400, 352, 90, 28);
    btOK->setDefault(true);
    auto *btCancel = new QPushButton(u"Abbrechen"_s, &form);
    btCancel->setObjectName(u"btAbbrechen"_s);
    btCancel->setGeometry(500, 352, 90, 28);

    auto *keybNav = new TKeybNav(&form);
    // Matches the F3 in the caption of the OK button.
    keybNav->SetOKKey(QKeyCombination(Qt::Key_F3));
    keybNav->SetCaptureESC(true);
}

// A window frame in a plain desktop look around a rendered form.
void DrawWindow(QPainter &p, const QPoint &at, const QImage &client, const QString &title)
{
    const int titleHeight = 28;
    // The frame lies outside the client image: one pixel on the left, right and bottom, and the
    // title bar above. For a 600 x 392 client at (24, 52) it starts at (23, 24) and measures 602 x
    // 421. Callers pass the same rectangle to DrawShadow.
    const QRect frame(at.x() - 1, at.y() - titleHeight, client.width() + 2,
                      client.height() + titleHeight + 1);
    p.setPen(QColor(70, 90, 120));
    QPainterPath path;
    // The half-pixel inset puts the centre of the one pixel outline on pixel centres, so the
    // straight edges stay sharp with antialiasing.
    path.addRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    QLinearGradient titleFill(frame.topLeft(), frame.topLeft() + QPoint(0, titleHeight));
    titleFill.setColorAt(0, QColor(62, 104, 160));
    titleFill.setColorAt(1, QColor(44, 80, 132));
    // The gradient ends at the title height and goes on in its last colour below; the client image
    // drawn at the end covers that part.
    p.fillPath(path, titleFill);
    p.drawPath(path);
    // The bold font and the pen stay set on the painter after the return, so later text drawing
    // must choose its own.
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // Leaves room for the close box: in a 602 pixel frame starting at 23, the title area ends at
    // 557 and the box begins at 594.
    p.drawText(QRect(frame.left() + 12, frame.top(), frame.width() - 80, titleHeight),
               Qt::AlignVCenter | Qt::AlignLeft, title);
    // close box
    const QRect close(frame.right() - 30, frame.top() + 6, 18, 16);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(close.center() + QPoint(-4, -4), close.center() + QPoint(4, 4));
    p.drawLine(close.center() + QPoint(-4, 4), close.center() + QPoint(4, -4));
    p.drawImage(at, client);
}

void DrawShadow(QPainter &p, const QRect &rect)
{
    // Six faint fills, each shifted one pixel further, overlap most near the rectangle and fade
    // outwards. They also cover the rectangle itself, so the shadow must be drawn before its
    // window.
    for (int i = 1; i <= 6; ++i)
        p.fillRect(rect.translated(i, i), QColor(0, 0, 0, 14));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt removes the options it recognises from argc and argv, so the arguments are counted only
    // afterwards.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui_gallery <out.png>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Style and font are fixed instead of taken from the desktop, which keeps pictures from
    // different machines alike.
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QFont font(u"DejaVu Sans"_s, 9);
    QApplication::setFont(font);
    // Set before BuildForm, so amounts are put into the fields with the German format already
    // active.
    SetFormatSettings(TFormatSettings::German());

    SampleForm sample;
    BuildForm(sample);
    sample.form.move(40, 60);
    sample.form.show();
    // Delivers the pending show events before the focus is moved.
    QApplication::processEvents();
    sample.edBrutto->setFocus(Qt::OtherFocusReason);
    sample.edBrutto->setCursorPosition(static_cast<int>(sample.edBrutto->text().size()));

    // The calculator as it stands after "+" and "190" were typed into the amount.
    TfSmallCalculator calculator(&sample.form, sample.edBrutto, 2, u'+');
    // Key codes for digits are consecutive, so '1' becomes Key_0 + 1. sendEvent delivers at once,
    // so the local event object is enough and the calculator need not be visible or focused.
    for (QChar ch : u"190"_s) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (ch.unicode() - u'0'), Qt::NoModifier,
                        QString(ch));
        QApplication::sendEvent(&calculator, &press);
    }
    calculator.show();

    TfUpdateProgress progress;
    progress.ManualStep(u"Daten laden..."_s, 0, 100);
    progress.SetPosition(64);
    progress.show();
    // Lets the calculator and progress window handle their show events before they are grabbed.
    QApplication::processEvents();

    const QImage formImage = sample.form.grab().toImage();
    const QImage calcImage = calculator.grab().toImage();
    const QImage progressImage = progress.grab().toImage();

    // A margin of 24 pixels, plus 28 for the title bar DrawWindow puts above the client image.
    const QPoint formAt(24, 24 + 28);
    // Carries the calculator's screen offset from the form over to the canvas. With the form at
    // (40, 60), a calculator at (160, 200) would be painted at (144, 192).
    const QPoint calcAt = formAt + (calculator.pos() - sample.form.pos());
    // Aligned with the form's right edge and 24 pixels below it.
    const QPoint progressAt(formAt.x() + formImage.width() - progressImage.width(),
                            formAt.y() + formImage.height() + 24);
    // The calculator may reach lower than the progress window, so the canvas follows whichever
    // ends further down.
    const int bottom =
        qMax(progressAt.y() + progressImage.height(), calcAt.y() + calcImage.height());
    const QSize canvasSize(formAt.x() + formImage.width() + 24, bottom + 24);
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient desktop(0, 0, 0, canvasSize.height());
    desktop.setColorAt(0, QColor(214, 224, 236));
    desktop.setColorAt(1, QColor(184, 198, 216));
    // A new QImage has undefined pixels; this fill covers the whole canvas before anything else is
    // drawn.
    p.fillRect(canvas.rect(), desktop);

    // The same rectangle DrawWindow computes for its frame, so both must change together with the
    // title height.
    DrawShadow(p, QRect(formAt - QPoint(1, 28), formImage.size() + QSize(2, 29)));
    DrawWindow(p, formAt, formImage, sample.form.windowTitle());
    DrawShadow(p, QRect(calcAt, calcImage.size()));
    p.drawImage(calcAt, calcImage);
    DrawShadow(p, QRect(progressAt, progressImage.size()));
    p.drawImage(progressAt, progressImage);
    p.end();

    const QString dir = QFileInfo(out).absolutePath();
    // If the folder cannot be created, the save below fails and reports it.
    QDir().mkpath(dir);
    if (!canvas.save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc < 3)
        return 0;

    // A question with a capital umlaut in its first line, as the responder shows it.
    const QString messageOut = QString::fromLocal8Bit(argv[2]);
    QImage box;
    // Queued before the modal call and run by its event loop. Without it the program would wait
    // for an answer that nobody can give offscreen. Capturing box by reference works because
    // Message blocks while it is in scope.
    QTimer::singleShot(0, [&box] {
        if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box = shown->grab().toImage();
            // Closes the box so that Message returns; the answer is not used.
            shown->reject();
        }
    });
    TQtDialogResponder responder;
    responder.Message(u"Wollen Sie die Übergabe Nummer [549] rückgängig machen?"_s, mtConfirmation,
                      mbYesNo, QString());
    // Room for a 24 pixel margin on each side and the title bar: a 300 x 120 box gives a 348 x 196
    // image.
    QImage framed(box.size() + QSize(48, 48 + 28), QImage::Format_ARGB32_Premultiplied);
    QPainter q(&framed);
    q.fillRect(framed.rect(), QColor(214, 224, 236));
    DrawShadow(q, QRect(QPoint(23, 24), box.size() + QSize(2, 29)));
    DrawWindow(q, QPoint(24, 24 + 28), box, u"Bestätigen"_s);
    q.end();
    // box stays null if the timer found no message box. The empty frame is then drawn but not
    // saved, and the program ends with 1.
    if (box.isNull() || !framed.save(messageOut, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
