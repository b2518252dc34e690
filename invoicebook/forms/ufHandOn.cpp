/*
 * Lets the user choose one entry of a given list, with OK refusing to close the dialog while
 * nothing is chosen. The constructor builds the controls and fixes the size from the texts and the
 * title. The caller runs the dialog and then reads Auswahl(). Cancelling does not clear the list,
 * so the caller must look at the dialog's result before using the text.
 */
#include "invoicebook/forms/ufHandOn.h"

#include "platform/Dialogs.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The width a window needs for its title: the window manager draws it in bold beside an
// icon and three buttons.
int titleWidth(const QString &title, const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 120;
}

} // namespace

// CustomizeWindowHint drops the default title bar controls, and only the title is asked for again.
TfHandOn::TfHandOn(QWidget *parent, const QStringList &texts, const QPoint &topLeft)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(u"fHandOn"_s);
    setWindowTitle(u"Weiterleiten an..."_s);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(u"ComboBox1"_s);
    m_combo->setEditable(false);
    m_combo->addItems(texts);
    // Filling an empty combo box selects its first entry; this undoes it, so that nobody forwards
    // invoices to a preselected name by accident.
    m_combo->setCurrentIndex(-1);
    // every text can be read in full
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_label = new QLabel(u"&Zuordnung:"_s, this);
    m_label->setObjectName(u"lbZuordnung"_s);
    // The buddy makes Alt+Z move the focus to the list.
    m_label->setBuddy(m_combo);
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setObjectName(u"btOK"_s);
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(u"Abbrechen"_s, this);
    cancel->setObjectName(u"btCancel"_s);
    // OK waits for a choice: without one it says so and the list keeps the focus
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_combo->currentIndex() >= 0) {
            accept();
            return;
        }
        MessageDlg(u"Zuordnung: Bitte wählen Sie aus, an wen die Rechnungen weitergeleitet "
                   u"werden."_s,
                   mtInformation, mbOK);
        m_combo->setFocus(Qt::OtherFocusReason);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *row = new QHBoxLayout;
    row->addWidget(m_label);
    row->addWidget(m_combo, 1);
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    adjustSize();
    // The widest of three needs wins: with a size hint of 230 and a bold title of 150 pixels, the
    // title's 150 + 120 = 270 decides.
    const int width = std::max({189, sizeHint().width(), titleWidth(windowTitle(), font())});
    setFixedSize(width, std::max(60, sizeHint().height()));
    move(topLeft);
}

QString TfHandOn::Auswahl() const
{
    // The index is tested, not the text, since -1 is what marks a missing choice.
    return m_combo->currentIndex() >= 0 ? m_combo->currentText() : QString();
}
