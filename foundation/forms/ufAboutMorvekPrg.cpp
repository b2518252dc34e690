/*
 * Shows an about box whose header comes from the version data of one TVerInfo and whose list is
 * filled line by line. The constructor lays out the widgets, enters the program itself as the
 * first line and puts the version into the caption. Later lines come through AddItem, or through
 * AddFileItem, which reads a file's version and then ends in AddItem. On the first show the
 * installed translator hook runs, the caption is rebuilt and the box is centred. The hook is
 * shared by the whole process, so it has to be installed before the first show of a box it is to
 * translate.
 */
#include "foundation/forms/ufAboutMorvekPrg.h"

#include "foundation/cVerInfo.h"
#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/Guard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace {

// The third number is padded to two digits: 1, 2, 3, 4 give "1.2.03 build 4". The header and the
// caption use a plain %d there and show "1.2.3 build 4".
const QString kFileVersionFormat = QStringLiteral("%d.%d.%2.2d build %d");

// The static inside the function is built at the first call, so the hook can be set at any time
// without depending on the initialisation order of other globals. It is empty until
// SetTranslatorHook fills it, and showEvent tests for that.
TfAbout::TTranslatorHook &translatorHook()
{
    static TfAbout::TTranslatorHook hook;
    return hook;
}

// Paints the picture in code, so no image resource has to be shipped. A QPixmap needs a running
// QGuiApplication, hence a function called from the constructor and not a global object.
QPixmap logoPicture()
{
    const int size = 48;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), 8, 8);
    p.setBrush(Qt::white);
    const qreal heights[] = {12, 20, 16, 28};
    // The bars share the base line y = 38 and start 8 pixels apart: the first (height 12) covers x
    // 10 to 15 from y 26 down, the last (height 28) x 34 to 39 from y 10 down.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(10 + i * 8, 38 - heights[i], 5, heights[i]));
    // Drawn last because the circle overlaps the top of the fourth bar and has to lie over it.
    p.setBrush(QColor(120, 200, 140));
    p.drawEllipse(QRectF(32, 8, 9, 9));
    // Painting ends before the pixmap leaves the function; it must not be handed out with a
    // painter still active on it.
    p.end();
    return pm;
}

// Texts of the list are often wider than their column; the tip shows them whole.
void setCellTexts(QTreeWidgetItem *item, const QStringList &texts)
{
    for (int c = 0; c < texts.size(); ++c) {
        item->setText(c, texts.at(c));
        item->setToolTip(c, texts.at(c));
    }
}

} // namespace

// The pointers are set in the constructor and stay valid as long as the box. The objects have the
// box as their parent, which deletes them; destroying this struct frees none of them.
struct TfAbout::Private
{
    TVerInfo *VerInfo1 = nullptr;
    QTreeWidget *dblDLLs = nullptr;
    QPushButton *BitBtn1 = nullptr;
    // Keeps the work of the first show from being repeated when the box is hidden and shown again.
    bool shownOnce = false;
};

TfAbout::TfAbout(QWidget *AOwner) : QDialog(AOwner), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("Betriebsw. Auswertungen"));

    d->VerInfo1 = new TVerInfo(this);
    d->VerInfo1->setObjectName(QStringLiteral("VerInfo1"));
    d->VerInfo1->SetLanguageCode(QStringLiteral("0407"));

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnHeader"));
    header->setAutoFillBackground(true);
    QPalette headerPal = header->palette();
    headerPal.setColor(QPalette::Window, Qt::white);
    header->setPalette(headerPal);
    auto *logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(logoPicture());
    logo->setAlignment(Qt::AlignTop);

    QString product = d->VerInfo1->Description();
    if (product.isEmpty())
        product = QCoreApplication::applicationName();
    QString company;
    const QString companyKey = QStringLiteral("CompanyName=");
    // The entries have the form "name=value", so "CompanyName=Abc" yields "Abc". The loop runs to
    // the end: with several matching entries the last one counts, with none the label stays blank.
    for (const QString &line : d->VerInfo1->VersionStrings())
        if (line.startsWith(companyKey))
            company = line.mid(companyKey.size());
    auto *lbProduct = new QLabel(product, header);
    lbProduct->setObjectName(QStringLiteral("lbProduct"));
    QFont productFont = lbProduct->font();
    productFont.setPointSizeF(productFont.pointSizeF() * 1.5);
    productFont.setBold(true);
    lbProduct->setFont(productFont);
    QPalette productPal = lbProduct->palette();
    productPal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lbProduct->setPalette(productPal);
    auto *lbVersion =
        new QLabel(QStringLiteral("Version ") +
                       d->VerInfo1->GetVersionFmt(QStringLiteral("%d.%d.%d build %d")),
                   header);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    auto *lbCompany = new QLabel(company, header);
    lbCompany->setObjectName(QStringLiteral("lbCompany"));
    QPalette companyPal = lbCompany->palette();
    companyPal.setColor(QPalette::WindowText, QColor(90, 100, 120));
    lbCompany->setPalette(companyPal);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(lbProduct);
    texts->addWidget(lbVersion);
    texts->addWidget(lbCompany);
    texts->addStretch();
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 12, 14, 12);
    headerLayout->setSpacing(14);
    headerLayout->addWidget(logo);
    headerLayout->addLayout(texts, 1);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    QPalette rulePal = rule->palette();
    rulePal.setColor(QPalette::WindowText, QColor(150, 172, 212));
    rule->setPalette(rulePal);

    d->dblDLLs = new QTreeWidget(this);
    d->dblDLLs->setObjectName(QStringLiteral("dblDLLs"));
    d->dblDLLs->setRootIsDecorated(false);
    d->dblDLLs->setUniformRowHeights(true);
    d->dblDLLs->setAlternatingRowColors(true);
    d->dblDLLs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->dblDLLs->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->dblDLLs->setSelectionMode(QAbstractItemView::SingleSelection);
    d->dblDLLs->setSortingEnabled(false);
    d->dblDLLs->setHeaderLabels({QStringLiteral("Eigenschaft"), QStringLiteral("Wert"), QString()});
    d->dblDLLs->header()->setSectionsClickable(false);
    d->dblDLLs->header()->setStretchLastSection(true);
    d->dblDLLs->setColumnWidth(0, 100);
    d->dblDLLs->setColumnWidth(1, 100);
    d->dblDLLs->setColumnWidth(2, 160);

    d->BitBtn1 = new QPushButton(QStringLiteral("&Schliessen"), this);
    d->BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    d->BitBtn1->setDefault(true);
    // Opened to be read and closed: the button has the focus, not the list.
    d->BitBtn1->setFocus();
    connect(d->BitBtn1, &QPushButton::clicked, this,
            [this] { RunGuarded(this, QStringLiteral("Schliessen"), [this] { accept(); }); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(d->BitBtn1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(10);
    body->addWidget(d->dblDLLs, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(rule);
    layout->addLayout(body, 1);
    resize(440, 310);

    // The program's own line comes first, since the constructor bodies of derived classes, which
    // add their lines, run after this one.
    const QFileInfo program(d->VerInfo1->Filename());
    AddItem(program.fileName(), d->VerInfo1->GetVersionFmt(kFileVersionFormat),
            QDir::toNativeSeparators(program.absolutePath()));
    // The caption carries the version even where no translator is wired in.
    Translator1AfterTranslate();
}

TfAbout::~TfAbout() = default;

TVerInfo *TfAbout::VerInfo1() const
{
    return d->VerInfo1;
}

QTreeWidget *TfAbout::dblDLLs() const
{
    return d->dblDLLs;
}

QPushButton *TfAbout::BitBtn1() const
{
    return d->BitBtn1;
}

// Creating the item with the tree as parent appends it and gives the tree ownership. Sorting is
// off, so the lines stay in the order of the calls.
void TfAbout::AddItem(const QString &ACaption, const QString &Value, const QString &Comment)
{
    auto *item = new QTreeWidgetItem(d->dblDLLs);
    setCellTexts(item, {ACaption, Value, Comment});
}

// Adds a line in every case handled here: a missing file, one without a version and one whose
// version can't be read get a text in place of the number. A TVerInfo of its own is used for each
// file, because VerInfo1 must go on describing the program for the caption.
void TfAbout::AddFileItem(const QString &fileName)
{
    const QFileInfo file(fileName);
    QString value;
    if (!file.exists()) {
        value = QStringLiteral("nicht vorhanden");
    } else {
        TVerInfo info;
        info.SetLanguageCode(QStringLiteral("0407"));
        try {
            info.SetFilename(file.absoluteFilePath());
            value = info.Version().isEmpty() ? QStringLiteral("ohne Versionsangabe")
                                             : info.GetVersionFmt(kFileVersionFormat);
        } catch (const Exception &e) {
            // One unreadable sidecar must not keep the about box from opening.
            TraceMsg(tkWarning, 0, e.Message(), e.Location());
            value = QStringLiteral("Versionsangabe fehlerhaft");
        }
    }
    AddItem(file.fileName(), value, QDir::toNativeSeparators(file.absolutePath()));
}

// Replaces the hook for boxes not yet shown; one that has already been shown doesn't run it again.
// An empty function switches translation off.
void TfAbout::SetTranslatorHook(TTranslatorHook hook)
{
    translatorHook() = std::move(hook);
}

// The added text itself starts with " - ", which is why repeated calls don't pile up: "Info - V
// 1.2.3 build 4" is cut to "Info" and gets the same ending again. A caption without the separator
// is kept whole.
void TfAbout::Translator1AfterTranslate()
{
    QString caption = windowTitle();
    const qsizetype cut = caption.indexOf(QStringLiteral(" - "));
    if (cut >= 0)
        caption.truncate(cut);
    setWindowTitle(caption + d->VerInfo1->GetVersionFmt(QStringLiteral(" - V %d.%d.%d build %d")));
}

void TfAbout::keyPressEvent(QKeyEvent *event)
{
    // Escape works the close button, so the box always ends with the OK result.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Clicking the button takes the same guarded path as the mouse does. Left to QDialog,
        // Escape would reject the box.
        d->BitBtn1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfAbout::showEvent(QShowEvent *event)
{
    if (!d->shownOnce) {
        // Set before the hook runs, so that a show event raised from within it doesn't start this
        // block again.
        d->shownOnce = true;
        // Descendants have placed their controls by now, so the translator sees them all.
        if (const TTranslatorHook &hook = translatorHook())
            hook(this, [this] { Translator1AfterTranslate(); });
        // A descendant may have set its own caption since the constructor; it gets the
        // version too (the call is idempotent).
        Translator1AfterTranslate();
        // The box goes to the screen of its parent window, otherwise to the primary one. With no
        // screen at all it stays where it is.
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // Work area 1920 x 1040 at the origin, box 440 x 310: the centre (959, 519) less (220,
            // 155) puts the top left corner at (739, 364).
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QDialog::showEvent(event);
}
