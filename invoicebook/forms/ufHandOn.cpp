#include "invoicebook/forms/ufHandOn.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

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
    m_combo->setCurrentIndex(-1);
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setObjectName(u"btOK"_s);
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(u"Abbrechen"_s, this);
    cancel->setObjectName(u"btCancel"_s);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_combo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setMinimumWidth(189);
    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(189, 60)));
    move(topLeft);
}

QString TfHandOn::Auswahl() const
{
    return m_combo->currentIndex() >= 0 ? m_combo->currentText() : QString();
}
