/*
 * Builds a group box around a filter grid and turns its buttons into guarded changes of that grid.
 * The click handlers give runCommand a lambda; it opens one change of the grid and passes the
 * write token on, and when no change can be opened the lambda does not run. Current row, row count
 * and file name live in the grid, while the delete button and the file label are brought into line
 * with it afterwards. RebuildGrid and ClearFilter do not use runCommand, because their caller
 * already holds an open change.
 */
#include "personnelcost/forms/uframeHalvoniFilter.h"

#include "personnelcost/forms/uHalvoniFilterGridView.h"
#include "personnelcost/forms/ufEditHalvoniFilter.h"
#include "personnelcost/forms/ufEditHalvoniFilterFields.h"
#include "personnelcost/forms/ufHalvoniFilterInfo.h"
#include "personnelcost/report/uHalvoniFilterGrid.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::StringLiterals;

namespace FrameHalvoniFilterUnit {

const QString untitled = u"unbenannt"_s;

// The object name lets findChild and style sheets reach the button. The icon comes from the
// parent's style, so the parent must not be null.
QToolButton *frameButton(QWidget *parent, const QString &name, const QString &text,
                         QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(text);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

// Shared by opening and saving, so that both offer the same file type and start in the program's
// own directory.
TFileDialogRequest filterFileRequest(const QString &title)
{
    TFileDialogRequest r;
    r.title = title;
    r.filter = u"Halvonistat Filterdateien|*.HVF"_s;
    r.initialDir = QCoreApplication::applicationDirPath();
    r.defaultExt = u"HVF"_s;
    return r;
}

} // namespace FrameHalvoniFilterUnit

namespace fhf = FrameHalvoniFilterUnit;

// Members are initialised in the order the class declares them, fGrid before fView, because the
// view is constructed on the grid. A grid created here has the frame as its parent and is deleted
// with it.
TframeHalvoniFilter::TframeHalvoniFilter(QWidget *parent, TFilterGrid *Grid)
    : QGroupBox(u"Allgemeiner Filter"_s, parent), fGrid(Grid ? Grid : new TFilterGrid(this)),
      fView(new TFilterGridView(fGrid, this)), lbFilter(new QLabel(fhf::untitled, this))
{
    setObjectName(u"frameHalvoniFilter"_s);
    setMinimumHeight(143);
    fView->setObjectName(u"sgFilter"_s);
    lbFilter->setObjectName(u"lbFilter"_s);

    QToolButton *add = fhf::frameButton(this, u"sbAddFilterRow"_s, u"Filter hinzufügen"_s,
                                        QStyle::SP_FileDialogNewFolder);
    QToolButton *edit = fhf::frameButton(this, u"sbEditFilterRow"_s, u"Filter bearbeiten"_s,
                                         QStyle::SP_FileDialogDetailedView);
    QToolButton *copy = fhf::frameButton(this, u"sbCopyAndPasteFilter"_s, u"Filter duplizieren"_s,
                                         QStyle::SP_FileLinkIcon);
    sbDelFilterRow =
        fhf::frameButton(this, u"sbDelFilterRow"_s, u"Filter löschen"_s, QStyle::SP_TrashIcon);
    QToolButton *info = fhf::frameButton(this, u"sbFilterInfo"_s, u"Hilfe zum Filter"_s,
                                         QStyle::SP_MessageBoxQuestion);
    QToolButton *open = fhf::frameButton(this, u"sbOpenFilter"_s, u"Gespeicherten Filter öffnen"_s,
                                         QStyle::SP_DialogOpenButton);
    QToolButton *save = fhf::frameButton(this, u"sbSaveFilter"_s, u"Filter speichern"_s,
                                         QStyle::SP_DialogSaveButton);
    // The row buttons may grow sideways, so they all fill the left column, whose width the widest
    // of them sets. The buttons of the top line keep their natural size.
    for (QToolButton *b : {add, edit, copy, sbDelFilterRow})
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(add);
    left->addWidget(edit);
    left->addWidget(copy);
    left->addWidget(sbDelFilterRow);
    left->addStretch();

    auto *top = new QHBoxLayout;
    top->setSpacing(2);
    top->addWidget(info);
    top->addWidget(open);
    top->addWidget(save);
    top->addSpacing(12);
    auto *fileCaption = new QLabel(u"Filterdatei:"_s, this);
    top->addWidget(fileCaption);
    top->addWidget(lbFilter, 1);

    // Passing this installs the layout on the frame, and the nested layouts added below then
    // belong to it. Cell (0, 0) stays empty, so the top line starts above the table; the two
    // stretches give spare room to the table in cell (1, 1).
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    grid->addLayout(top, 0, 1);
    grid->addLayout(left, 1, 0);
    grid->addWidget(fView, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    connect(add, &QToolButton::clicked, this, &TframeHalvoniFilter::sbAddFilterRowClick);
    connect(edit, &QToolButton::clicked, this, &TframeHalvoniFilter::sbEditFilterRowClick);
    connect(copy, &QToolButton::clicked, this, &TframeHalvoniFilter::sbCopyAndPasteFilterClick);
    connect(sbDelFilterRow, &QToolButton::clicked, this, &TframeHalvoniFilter::sbDelFilterRowClick);
    connect(info, &QToolButton::clicked, this, &TframeHalvoniFilter::sbFilterInfoClick);
    connect(open, &QToolButton::clicked, this, &TframeHalvoniFilter::sbOpenFilterClick);
    connect(save, &QToolButton::clicked, this, &TframeHalvoniFilter::sbSaveFilterClick);

    // the view edits inside a change of the filter, which it opens
    fView->OnEditColumnField = [this](int col, const QString &current,
                                      const QPoint &at) -> std::optional<QString> {
        return EditFilterColumnField(col, current, at, *fGrid, this);
    };
    // ReportGrid is read at the moment of the edit, not when the frame is built, so a report grid
    // attached later still supplies the lookup settings.
    fView->OnEditCondition = [this](TFilterDefListItem &cell, const QPoint &at) {
        return EditFilterCondition(cell, at, TLookupSettings::FromGrid(fGrid->ReportGrid), this);
    };
    // Rows the grid gains or loses by other ways (a load, an assignment) count too.
    connect(fGrid, &QAbstractItemModel::modelReset, this, &TframeHalvoniFilter::UpdateButtons);
    connect(fGrid, &QAbstractItemModel::rowsInserted, this, &TframeHalvoniFilter::UpdateButtons);
    connect(fGrid, &QAbstractItemModel::rowsRemoved, this, &TframeHalvoniFilter::UpdateButtons);
    // A grid passed in may already have rows, for which no signal comes, so the first state is set
    // by hand.
    UpdateButtons();
}

TframeHalvoniFilter::~TframeHalvoniFilter() = default;

// The guard encloses the change: when Body throws, unwinding ends the change before the error
// reaches RunGuarded. The token comes from change, which lives until the end of the if statement,
// so Body must not keep it for later. A dialog opened in Body keeps the change open until it is
// closed.
void TframeHalvoniFilter::runCommand(const QString &Name,
                                     const std::function<void(const TFilterGridWrite &)> &Body)
{
    RunGuarded(this, Name, [&] {
        if (const TFilterGridChange change(*fGrid, Name); change)
            Body(change.Write());
    });
}

void TframeHalvoniFilter::UpdateButtons()
{
    // RowCount includes the heading row: with one condition it is 2 and the button is off, with
    // two it is 3 and the button is on.
    sbDelFilterRow->setEnabled(fGrid->RowCount() > 2);
}

// No guard is set here, so an error passes on to the caller that opened the change.
void TframeHalvoniFilter::RebuildGrid(const TFilterGridWrite &Write)
{
    fGrid->Rebuild(Write);
    UpdateButtons();
}

void TframeHalvoniFilter::ClearFilter(const TFilterGridWrite &Write)
{
    fGrid->Clear(Write);
    // No signal of the grid updates the label, so code that changes the filter's file has to set
    // it as well.
    lbFilter->setText(fhf::untitled);
    UpdateButtons();
}

void TframeHalvoniFilter::sbAddFilterRowClick()
{
    runCommand(u"Filter hinzufügen"_s, [this](const TFilterGridWrite &Write) {
        fGrid->AddARow(Write);
        UpdateButtons();
        Q_EMIT DataStale();
    });
}

void TframeHalvoniFilter::sbEditFilterRowClick()
{
    // EditRow takes the column first, then the row. The token stays unused, as the view opens its
    // own change for the edit.
    runCommand(u"Filter bearbeiten"_s, [this](const TFilterGridWrite &) {
        fView->EditRow(fGrid->Col(), fGrid->Row());
        Q_EMIT DataStale();
    });
}

// Row() and Col() are read after the copy, because copying makes the duplicate the current row.
// The grid counts its cells from 1 and the model index from 0: grid row 4, column 2 is selected as
// index (3, 1).
void TframeHalvoniFilter::sbCopyAndPasteFilterClick()
{
    runCommand(u"Filter duplizieren"_s, [this](const TFilterGridWrite &Write) {
        fGrid->CopyAndPasteActiveRow(Write);
        // the copy is the current row now; the table shows it so
        fView->setCurrentIndex(fGrid->index(fGrid->Row() - 1, fGrid->Col() - 1));
        UpdateButtons();
        Q_EMIT DataStale();
    });
}

// The row count is tested here too, since a host may call this from a button that UpdateButtons
// does not disable; a Yes with one condition left deletes nothing.
void TframeHalvoniFilter::sbDelFilterRowClick()
{
    runCommand(u"Filter löschen"_s, [this](const TFilterGridWrite &Write) {
        // Taken before the question, so that the number shown and the row deleted are the same.
        const int row = fGrid->Row();
        if (MessageDlg(u"Möchten Sie die "_s + QString::number(row) +
                           u". Bedingung wirklich löschen?"_s,
                       mtConfirmation, mbYesNo) == mrYes &&
            fGrid->RowCount() > 2)
            fGrid->DeleteARow(Write, row);
        UpdateButtons();
        Q_EMIT DataStale();
    });
}

void TframeHalvoniFilter::sbFilterInfoClick()
{
    runCommand(u"Hilfe zum Filter"_s, [this](const TFilterGridWrite &) {
        TfHalvoniFilterInfo info(*fGrid, this);
        info.exec();
    });
}

void TframeHalvoniFilter::sbOpenFilterClick()
{
    runCommand(u"Gespeicherten Filter öffnen"_s, [this](const TFilterGridWrite &Write) {
        const QString name = PromptOpenFileName(fhf::filterFileRequest(u"Datei öffnen..."_s));
        if (name.isEmpty())
            return;
        // A file that cannot be read leaves the filter and its label as they were.
        const QString before = fGrid->FileName;
        // LoadFromFile takes no name, so FileName has to be set before the call. On an error the
        // old name is put back and the error goes on to the guard in runCommand.
        fGrid->FileName = name;
        try {
            fGrid->LoadFromFile(Write);
        } catch (...) {
            fGrid->FileName = before;
            throw;
        }
        lbFilter->setText(name);
        UpdateButtons();
        Q_EMIT DataStale();
    });
}

// Saving leaves the conditions as they are, so neither DataStale nor UpdateButtons is needed. An
// empty name means that no file was chosen.
void TframeHalvoniFilter::sbSaveFilterClick()
{
    runCommand(u"Filter speichern"_s, [this](const TFilterGridWrite &) {
        const QString name =
            PromptSaveFileName(fhf::filterFileRequest(u"Filter speichern unter..."_s));
        if (name.isEmpty())
            return;
        // Remembered because SaveToFile, too, gets no name of its own; after a failure the grid
        // must name its former file again.
        const QString before = fGrid->FileName;
        fGrid->FileName = name;
        try {
            fGrid->SaveToFile();
        } catch (...) {
            fGrid->FileName = before;
            throw;
        }
        lbFilter->setText(name);
    });
}
