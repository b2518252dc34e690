/*
 * Builds the search window in code, fills it from the process-wide search options and writes an
 * accepted search back into them. Two handlers keep the check boxes consistent: the text decides
 * whether a numeric search can be chosen, and that choice decides whether ignoring case can be.
 * The constructor runs them once by hand, later the signals do. OK passes text and box states to
 * AcceptSearch, refills the list and closes.
 */
#include "invoicebook/forms/ufSearchDlg.h"

#include "invoicebook/SearchOptions.h"
#include "invoicebook/forms/InvoiceBookIcons.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

TfSearchDlg::TfSearchDlg(QWidget *AOwner, QPoint TopLeft)
    : QDialog(AOwner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(u"SearchDlg"_s);
    setWindowTitle(u"Suchen"_s);
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    auto *label = new QLabel(u"Suchen &nach:"_s, frame);
    m_combo = new QComboBox(frame);
    m_combo->setObjectName(u"ComboBox1"_s);
    m_combo->setEditable(true);
    // With NoInsert, Return does not make the combo box add the text itself; its entries come from
    // the stored history alone.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMinimumWidth(240);
    label->setBuddy(m_combo);
    m_ok = new QToolButton(frame);
    m_ok->setObjectName(u"btOK"_s);
    m_ok->setToolTip(u"Suche starten"_s);
    m_ok->setIcon(InvoiceBookIcons::Icon(InvoiceBookIcons::icOK));
    m_ok->setAutoRaise(true);
    m_cancel = new QToolButton(frame);
    m_cancel->setObjectName(u"btCancel"_s);
    m_cancel->setToolTip(u"abbrechen"_s);
    m_cancel->setIcon(InvoiceBookIcons::Icon(InvoiceBookIcons::icCancel));
    m_cancel->setAutoRaise(true);
    m_ignoreCase = new QCheckBox(u"Gross-/Kleinschreibung ignorieren"_s, frame);
    m_ignoreCase->setObjectName(u"cbIgnoreCase"_s);
    m_searchValue = new QCheckBox(u"Suchtext als Zahl suchen"_s, frame);
    m_searchValue->setObjectName(u"cbSearchValue"_s);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_combo, 0, 1);
    grid->addWidget(m_ok, 0, 2);
    grid->addWidget(m_cancel, 0, 3);
    grid->addWidget(m_ignoreCase, 1, 1, 1, 3);
    grid->addWidget(m_searchValue, 2, 1, 1, 3);

    const TSearchOptions &options = SearchOptions();
    for (const QString &e : options.Expressions) {
        if (!e.isEmpty())
            m_combo->addItem(e);
    }
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);
    m_ignoreCase->setChecked(options.IgnoreCase);
    m_searchValue->setChecked(options.SearchNumeric);
    // The signals are connected further down, so the handlers are run here to match the enabled
    // states to the restored text and ticks.
    ComboBox1Change();
    cbSearchValueClick();

    connect(m_combo, &QComboBox::editTextChanged, this, [this] { ComboBox1Change(); });
    connect(m_searchValue, &QCheckBox::clicked, this, [this] { cbSearchValueClick(); });
    connect(m_ok, &QToolButton::clicked, this, [this] { btOKClick(); });
    connect(m_cancel, &QToolButton::clicked, this, &QDialog::reject);
    // Return in the text starts the search
    connect(m_combo->lineEdit(), &QLineEdit::returnPressed, this, [this] { btOKClick(); });

    adjustSize();
    move(TopLeft);
}

TfSearchDlg::~TfSearchDlg() = default;

// Stores the parsed number at once, as AcceptSearch does not get it as an argument. The box is
// only disabled, its tick stays, so it counts again once the text is a number.
void TfSearchDlg::ComboBox1Change()
{
    double value = 0;
    m_searchValue->setEnabled(SearchTextValue(m_combo->currentText(), value));
    SearchOptions().Value = value;
    cbSearchValueClick();
}

void TfSearchDlg::cbSearchValueClick()
{
    // Both states count: a tick on a disabled box has no effect, and ignoring case stays
    // available.
    m_ignoreCase->setEnabled(!(m_searchValue->isChecked() && m_searchValue->isEnabled()));
}

void TfSearchDlg::btOKClick()
{
    // Copied first, because clear() below also empties the edit field.
    const QString text = m_combo->currentText();
    AcceptSearch(SearchOptions(), text, m_ignoreCase->isChecked(), m_searchValue->isChecked(),
                 m_searchValue->isEnabled());
    // the list shows the new order of the history
    m_combo->blockSignals(true);
    // Signals are blocked from here, otherwise clearing and refilling would run ComboBox1Change on
    // passing texts and overwrite the stored Value.
    m_combo->clear();
    for (const QString &e : SearchOptions().Expressions) {
        if (!e.isEmpty())
            m_combo->addItem(e);
    }
    m_combo->setCurrentIndex(0);
    m_combo->blockSignals(false);
    accept();
}
