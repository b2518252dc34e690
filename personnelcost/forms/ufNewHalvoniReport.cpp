/*
 * Runs a three-page dialog whose inputs stay in its own widgets until OK hands them to
 * ApplyNewReport in a single call. The constructor fills the company list and both field lists
 * before it connects any signal, so nothing reacts to a half-built dialog. After that the tab
 * widget drives the flow: Next, Previous and a click on a tab all end in pageChanged, which
 * applies the company defaults when the first page is left and refreshes the navigation buttons.
 * On the group page a field moves between the two lists as plain text, and the order of the
 * right-hand list becomes the group order.
 */
#include "personnelcost/forms/ufNewHalvoniReport.h"

#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/forms/uHalvoniFilterGridView.h"
#include "personnelcost/forms/uframeHalvoniFilter.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniNewReport.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::StringLiterals;

namespace NewHalvoniReportUnit {

// The text may be empty: sbUp and sbDown pass QString() and get their arrow from the style in the
// constructor. Clicks are connected there too, once the lists are filled.
QToolButton *listButton(QWidget *parent, const QString &name, const QString &text,
                        const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setMinimumWidth(32);
    return b;
}

QLabel *question(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // font() gives read access only, so the bold flag is set on a copy and the copy handed back.
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace NewHalvoniReportUnit

namespace nhr = NewHalvoniReportUnit;

// Grid is kept as a reference and MainFilter as a bare pointer, so both must outlive the dialog.
// The widgets start as children of the dialog and move to their page when a layout takes them in.
TfNewHalvoniReport::TfNewHalvoniReport(THalvoniGrid &Grid, TFilterGrid *MainFilter, QWidget *parent)
    : QDialog(parent), fGrid(Grid), fMainFilter(MainFilter), PageControl(new QTabWidget(this)),
      edTitle(new QLineEdit(u"Neuer Bericht"_s, this)), cbbFirma(new QComboBox(this)),
      SrcList(new QListWidget(this)), DstList(new QListWidget(this)),
      IncludeBtn(nhr::listButton(this, u"IncludeBtn"_s, u">"_s, u"Hinzufügen"_s)),
      IncAllBtn(nhr::listButton(this, u"IncAllBtn"_s, u">>"_s, u"Alle hinzufügen"_s)),
      ExcludeBtn(nhr::listButton(this, u"ExcludeBtn"_s, u"<"_s, u"Entfernen"_s)),
      ExAllBtn(nhr::listButton(this, u"ExAllBtn"_s, u"<<"_s, u"Alle entfernen"_s)),
      sbUp(nhr::listButton(this, u"sbUp"_s, QString(), u"Nach oben"_s)),
      sbDown(nhr::listButton(this, u"sbDown"_s, QString(), u"Nach unten"_s)),
      frameHalvoniFilter(new TframeHalvoniFilter(this)), btPrev(new QPushButton(u"zurück"_s, this)),
      btNext(new QPushButton(u"weiter"_s, this))
{
    setObjectName(u"fNewHalvoniReport"_s);
    setWindowTitle(u"Neuer Bericht"_s);
    PageControl->setObjectName(u"PageControl"_s);
    edTitle->setObjectName(u"edTitle"_s);
    cbbFirma->setObjectName(u"cbbFirma"_s);
    SrcList->setObjectName(u"SrcList"_s);
    DstList->setObjectName(u"DstList"_s);
    btPrev->setObjectName(u"btPrev"_s);
    btNext->setObjectName(u"btNext"_s);
    sbUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    sbDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));

    // ---- page "Allgemein"
    auto *tsAllgemein = new QWidget(PageControl);
    tsAllgemein->setObjectName(u"tsAllgemein"_s);
    auto *general = new QVBoxLayout(tsAllgemein);
    general->addWidget(nhr::question(u"Wie soll der Titel des Berichtes lauten?"_s, tsAllgemein));
    auto *titleForm = new QFormLayout;
    titleForm->addRow(u"Berichtstitel:"_s, edTitle);
    general->addLayout(titleForm);
    general->addSpacing(12);
    general->addWidget(nhr::question(u"Welche Firma soll ausgewertet werden?"_s, tsAllgemein));
    auto *companyForm = new QFormLayout;
    companyForm->addRow(u"Firma:"_s, cbbFirma);
    general->addLayout(companyForm);
    general->addStretch();
    PageControl->addTab(tsAllgemein, u"Allgemein"_s);

    // ---- page "Gruppen"
    auto *tsGruppen = new QWidget(PageControl);
    tsGruppen->setObjectName(u"tsGruppen"_s);
    auto *groups = new QGridLayout(tsGruppen);
    groups->addWidget(
        nhr::question(u"Welche Felder sollen im Bericht gruppiert werden?"_s, tsGruppen), 0, 0, 1,
        4);
    groups->addWidget(new QLabel(u"Vorhandene Felder:"_s, tsGruppen), 1, 0);
    groups->addWidget(new QLabel(u"Anzeigen:"_s, tsGruppen), 1, 2);
    groups->addWidget(SrcList, 2, 0);
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    for (QToolButton *b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn})
        middle->addWidget(b);
    middle->addStretch();
    groups->addLayout(middle, 2, 1);
    groups->addWidget(DstList, 2, 2);
    auto *order = new QVBoxLayout;
    order->addStretch();
    order->addWidget(sbUp);
    order->addWidget(sbDown);
    order->addStretch();
    groups->addLayout(order, 2, 3);
    SrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With sorting on, a field that comes back from DstList drops into its alphabetical place.
    // DstList stays unsorted, because there the row order is the result.
    SrcList->setSortingEnabled(true);
    DstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DstList->setDragDropMode(QAbstractItemView::InternalMove); // drags from elsewhere refused
    DstList->setDefaultDropAction(Qt::MoveAction);
    PageControl->addTab(tsGruppen, u"Gruppen"_s);

    // ---- page "Filter"
    auto *tsFilter = new QWidget(PageControl);
    tsFilter->setObjectName(u"tsFilter"_s);
    auto *filter = new QVBoxLayout(tsFilter);
    filter->addWidget(nhr::question(u"Möchten Sie einen Filter definierten?"_s, tsFilter));
    filter->addWidget(frameHalvoniFilter, 1);
    PageControl->addTab(tsFilter, u"Filter"_s);
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->widget(i)->setProperty("tag", 0);

    // ---- buttons
    auto *ok = new QPushButton(u"OK"_s, this);
    ok->setObjectName(u"btOK"_s);
    auto *cancel = new QPushButton(u"Abbrechen"_s, this);
    cancel->setObjectName(u"btCancel"_s);
    for (QPushButton *b : {btPrev, btNext, ok, cancel})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btPrev);
    buttons->addWidget(btNext);
    buttons->addSpacing(16);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *intro = new QLabel(u"Hier können automatische Voreinstellungen gemacht werden.\n"
                             u"Alle Einstellungen können im Bericht später verändert werden."_s,
                             this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    // ---- creation
    const QStringList companies = NewReportCompanyEntries();
    cbbFirma->addItems(companies);
    cbbFirma->setCurrentIndex(companies.isEmpty() ? -1 : 0);
    // The enabled state doubles as a flag: tsAllgemeinExit reads it to decide whether there is a
    // company to filter by.
    cbbFirma->setEnabled(!companies.isEmpty()); // no company: no company condition to make
    SrcList->addItems(MorvekPersonalstamm32TypeDef::DataFieldNames());
    // The default groups start on the right. Deleting a QListWidgetItem also takes it out of its
    // list, so a field doesn't show up on both sides; findItems returned its own list of pointers,
    // which makes deleting inside the loop possible.
    for (const QString &field : NewReportDefaultGroups()) {
        const QList<QListWidgetItem *> found = SrcList->findItems(field, Qt::MatchExactly);
        for (QListWidgetItem *item : found)
            delete item;
        DstList->addItem(field);
    }
    PageControl->setCurrentIndex(0);

    // Connected only after the tabs exist and page 0 is current, so the currentChanged signals
    // from building them don't reach pageChanged. That is why updateNavigation is called by hand
    // further down.
    connect(PageControl, &QTabWidget::currentChanged, this, &TfNewHalvoniReport::pageChanged);
    connect(btNext, &QPushButton::clicked, this, &TfNewHalvoniReport::btNextClick);
    connect(btPrev, &QPushButton::clicked, this, &TfNewHalvoniReport::btPrevClick);
    connect(ok, &QPushButton::clicked, this, &TfNewHalvoniReport::btOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(IncludeBtn, &QToolButton::clicked, this, &TfNewHalvoniReport::IncludeBtnClick);
    connect(IncAllBtn, &QToolButton::clicked, this, &TfNewHalvoniReport::IncAllBtnClick);
    connect(ExcludeBtn, &QToolButton::clicked, this, &TfNewHalvoniReport::ExcludeBtnClick);
    connect(ExAllBtn, &QToolButton::clicked, this, &TfNewHalvoniReport::ExAllBtnClick);
    connect(sbUp, &QToolButton::clicked, this, &TfNewHalvoniReport::sbUpClick);
    connect(sbDown, &QToolButton::clicked, this, &TfNewHalvoniReport::sbDownClick);
    // A double click selects the item first, so the slots for a single move, which work on the
    // selection, serve here as well.
    connect(SrcList, &QListWidget::itemDoubleClicked, this, &TfNewHalvoniReport::IncludeBtnClick);
    connect(DstList, &QListWidget::itemDoubleClicked, this, &TfNewHalvoniReport::ExcludeBtnClick);
    connect(DstList->model(), &QAbstractItemModel::rowsMoved, this,
            &TfNewHalvoniReport::UpdateListButtons);
    UpdateListButtons();
    updateNavigation();
    resize(760, 460);
}

// The widgets are deleted by Qt as children of the dialog. The grid and the main filter belong to
// others and are left alone.
TfNewHalvoniReport::~TfNewHalvoniReport() = default;

// Reads the list from top to bottom on each call, so it reflects moves by button and by drag
// alike.
QStringList TfNewHalvoniReport::Groups() const
{
    QStringList fields;
    for (int i = 0; i < DstList->count(); ++i)
        fields << DstList->item(i)->text();
    return fields;
}

void TfNewHalvoniReport::showEvent(QShowEvent *event)
{
    // The title is focused and fully selected on each show, so typing replaces the suggested text
    // at once.
    QDialog::showEvent(event);
    edTitle->setFocus();
    edTitle->selectAll();
}

void TfNewHalvoniReport::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F3) {
        btOKClick();
        return;
    }
    QDialog::keyPressEvent(event); // Esc cancels
}

// Looks only at the position, not at the page tags: with three pages, page 0 disables Previous and
// page 2 disables Next.
void TfNewHalvoniReport::updateNavigation()
{
    const int page = PageControl->currentIndex();
    btPrev->setEnabled(page > 0);
    btNext->setEnabled(page < PageControl->count() - 1);
}

void TfNewHalvoniReport::pageChanged(int index)
{
    // The signal carries only the new index, so fPage remembers the page being left. It must be
    // compared before it is overwritten below. Going from 0 to 2 by clicking a tab counts as
    // leaving page 0, just as Next does, and so does each later departure after a return.
    if (fPage == 0 && index != 0)
        tsAllgemeinExit();
    fPage = index;
    updateNavigation();
}

void TfNewHalvoniReport::btNextClick()
{
    // pages with a tag other than 0 are passed over, unless it is the last one
    int page = PageControl->currentIndex() + 1;
    while (page < PageControl->count() - 1 && PageControl->widget(page)->property("tag").toInt())
        ++page;
    // On the last page the sum is already equal to count() and nothing happens. Example with three
    // pages: from page 0 with page 1 tagged, the loop steps to 2, stops there because it is the
    // last, and page 2 is shown.
    if (page < PageControl->count())
        PageControl->setCurrentIndex(page);
}

void TfNewHalvoniReport::btPrevClick()
{
    int page = PageControl->currentIndex() - 1;
    // The mirror image of Next: page 0 is accepted whatever its tag, and from page 0 the start
    // value of -1 leads to no change.
    while (page > 0 && PageControl->widget(page)->property("tag").toInt())
        --page;
    if (page >= 0)
        PageControl->setCurrentIndex(page);
}

// The page is recognised by its object name, so renaming tsGruppen in the constructor would
// silently turn off all moves. Code that calls the public click methods directly must show this
// page first.
bool TfNewHalvoniReport::groupsActive() const
{
    return PageControl->currentWidget() &&
           PageControl->currentWidget()->objectName() == u"tsGruppen"_s;
}

void TfNewHalvoniReport::include(bool all)
{
    if (!groupsActive())
        return;
    // A selection in DstList sends the new fields to the top, otherwise they go to the end. It is
    // read once before the loop, so that all fields of one move go the same way.
    const bool toTop = !DstList->selectedItems().isEmpty();
    // Going backwards keeps the rows still to be visited at their index after a takeItem. It also
    // keeps the order at the top: with a and c selected, c is inserted at 0 first and then a at 0,
    // giving a, c.
    for (int i = SrcList->count() - 1; i >= 0; --i) {
        QListWidgetItem *item = SrcList->item(i);
        if (!all && !item->isSelected())
            continue;
        // The text is copied before the item is deleted; a fresh item is made from it in the other
        // list.
        const QString text = item->text();
        delete SrcList->takeItem(i);
        if (toTop)
            DstList->insertItem(0, text);
        else
            DstList->addItem(text);
    }
    UpdateListButtons();
}

void TfNewHalvoniReport::exclude(bool all)
{
    if (!groupsActive())
        return;
    for (int i = DstList->count() - 1; i >= 0; --i) {
        QListWidgetItem *item = DstList->item(i);
        if (!all && !item->isSelected())
            continue;
        // At least one group field has to remain. With three fields and ">>" reversed by "<<",
        // rows 2 and 1 move back, then row 0 is the only one left, so the message appears and it
        // stays.
        if (DstList->count() == 1) {
            MessageDlg(u"Es muss mindestens eine Gruppenspalte definiert werden!"_s, mtError, mbOK);
            break;
        }
        SrcList->addItem(item->text());
        delete DstList->takeItem(i);
    }
    UpdateListButtons();
}

void TfNewHalvoniReport::IncludeBtnClick()
{
    include(false);
}

void TfNewHalvoniReport::IncAllBtnClick()
{
    include(true);
}

void TfNewHalvoniReport::ExcludeBtnClick()
{
    exclude(false);
}

void TfNewHalvoniReport::ExAllBtnClick()
{
    exclude(true);
}

void TfNewHalvoniReport::sbUpClick()
{
    const int row = DstList->currentRow();
    if (!groupsActive() || row <= 0)
        return;
    // The item itself is taken out and put back, not copied. The argument is evaluated first, so
    // the insert already sees the shortened list.
    DstList->insertItem(row - 1, DstList->takeItem(row));
    DstList->setCurrentRow(row - 1);
}

void TfNewHalvoniReport::sbDownClick()
{
    const int row = DstList->currentRow();
    if (!groupsActive() || row < 0 || row >= DstList->count() - 1)
        return;
    // After the take, the rows below have moved up by one, so row + 1 lies behind the former
    // neighbour: in A, B, C with row 0, taking A leaves B, C, and inserting at 1 gives B, A, C.
    // Making the moved row current lets repeated clicks carry the same field further.
    DstList->insertItem(row + 1, DstList->takeItem(row));
    DstList->setCurrentRow(row + 1);
}

// Depends only on whether each list has entries, not on the selection or the current row. The
// arrows therefore stay enabled at the ends of the list, and sbUpClick and sbDownClick check the
// row themselves.
void TfNewHalvoniReport::UpdateListButtons()
{
    const bool source = SrcList->count() > 0;
    const bool destination = DstList->count() > 0;
    IncludeBtn->setEnabled(source);
    IncAllBtn->setEnabled(source);
    ExcludeBtn->setEnabled(destination);
    ExAllBtn->setEnabled(destination);
    sbUp->setEnabled(destination);
    sbDown->setEnabled(destination);
}

void TfNewHalvoniReport::tsAllgemeinExit()
{
    if (!cbbFirma->isEnabled())
        return;
    RunGuarded(this, u"Neuer Bericht"_s, [this] {
        SetNewReportDefaultFilter(*frameHalvoniFilter->Grid(), cbbFirma->currentText());
        // The first three column widths are set again each time, so widths the user dragged there
        // do not survive leaving page 0 once more.
        for (int c = 0; c < 3; ++c)
            frameHalvoniFilter->View()->setColumnWidth(c, NewReportFilterWidths[c]);
        frameHalvoniFilter->UpdateButtons();
    });
}

// The dialog closes only when RunGuarded reports success. Otherwise it stays open with all
// entries, and the user can change something and try again.
void TfNewHalvoniReport::btOKClick()
{
    const bool built = RunGuarded(this, u"Neuer Bericht"_s, [this] {
        ApplyNewReport(fGrid, edTitle->text(), frameHalvoniFilter->Grid()->FilterDefs(), Groups(),
                       fMainFilter);
    });
    if (built)
        accept();
}

// The wizard lives on the stack and runs modally, so Grid and MainFilter only need to stay valid
// for the length of this call. Cancel and Esc both give false.
bool ExecuteNewReportWizard(THalvoniGrid &Grid, TFilterGrid *MainFilter, QWidget *parent)
{
    TfNewHalvoniReport wizard(Grid, MainFilter, parent);
    return wizard.exec() == QDialog::Accepted;
}
