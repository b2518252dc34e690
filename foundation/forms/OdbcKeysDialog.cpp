/*
 * Shows the entries of one ODBC data source in a two-column table and writes back the difference.
 * The constructor reads each key into both the table and the list "original"; OK leads through
 * accept to SaveKeys, which checks the whole table first, compares it with "original" and then
 * hands the changed and removed keys to a single write. Secret values appear as a mask, while the
 * real text travels hidden in the value cell's user data.
 */
#include "foundation/forms/OdbcKeysDialog.h"

#include "foundation/OdbcDataSources.h"
#include "foundation/forms/ClientEntryFooter.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/uTrace.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/Secrets.h"
#include "platform/SysUtils.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Values of secret keys are never shown; the editor keeps them unless they are typed anew.
const QString kMasked = SecretMask.toString();

// Return on the table while no cell is edited edits the current cell, as Return in a list of
// a dialog opens its row; it never reaches the dialog, which would take it for OK.
class TReturnEditsCell : public QObject
{
public:
    explicit TReturnEditsCell(QTableWidget *table) : QObject(table), m_table(table)
    {
        // The table is also the parent, so this filter lives as long as the table it watches.
        table->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_table || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The Enter key of the number block carries the keypad modifier, which is masked out here;
        // Return together with Ctrl, Shift or Alt passes on unchanged.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A read-only cell, such as those of the driver row, opens no editor, yet the key is still
        // swallowed below.
        if (QTableWidgetItem *item = m_table->currentItem();
            item && (item->flags() & Qt::ItemIsEditable))
            m_table->editItem(item);
        return true;
    }

private:
    QTableWidget *m_table;
};

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

struct TfOdbcKeysDlg::Private
{
    QString dsn;
    QTableWidget *tblKeys = nullptr;
    // The keys and values as last read or saved; SaveKeys measures the table against them.
    QList<QPair<QString, QString>> original;

    void addRow(const QString &key, const QString &value, bool fixed)
    {
        const int row = tblKeys->rowCount();
        tblKeys->insertRow(row);
        auto *keyItem = new QTableWidgetItem(key);
        auto *valueItem = new QTableWidgetItem(IsSecretName(key) ? kMasked : value);
        // The real value stays with the cell even when the mask is shown; SaveKeys fetches it from
        // here if the mask is still in place.
        valueItem->setData(Qt::UserRole, value);
        if (fixed) {
            // The driver belongs to the data source's registration, not to its settings.
            keyItem->setFlags(keyItem->flags() & ~Qt::ItemIsEditable);
            valueItem->setFlags(valueItem->flags() & ~Qt::ItemIsEditable);
            keyItem->setForeground(tblKeys->palette().color(QPalette::Disabled, QPalette::Text));
            valueItem->setForeground(tblKeys->palette().color(QPalette::Disabled, QPalette::Text));
        }
        tblKeys->setItem(row, 0, keyItem);
        tblKeys->setItem(row, 1, valueItem);
    }
};

TfOdbcKeysDlg::TfOdbcKeysDlg(QWidget *AOwner, const QString &dsn)
    : QDialog(AOwner), d(std::make_unique<Private>())
{
    setObjectName(u"fOdbcKeysDlg"_s);
    d->dsn = dsn;
    setWindowTitle(u"ODBC-Treibereinstellungen: "_s + dsn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(captionLabel(u"Einstellungen der Datenquelle "_s + dsn +
                                       u". Der Treiber hat keinen eigenen Einstellungsdialog; "
                                       u"die Werte werden so in die ODBC-Einstellungen "
                                       u"geschrieben, wie sie hier stehen."_s,
                                   this));
    d->tblKeys = new QTableWidget(0, 2, this);
    d->tblKeys->setObjectName(u"tblKeys"_s);
    d->tblKeys->setHorizontalHeaderLabels({u"Schlüssel"_s, u"Wert"_s});
    d->tblKeys->horizontalHeader()->setStretchLastSection(true);
    d->tblKeys->verticalHeader()->hide();
    d->tblKeys->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    d->tblKeys->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->tblKeys->setColumnWidth(0, 160);
    new TReturnEditsCell(d->tblKeys);
    layout->addWidget(d->tblKeys, 1);

    auto *buttons = new QHBoxLayout;
    auto *btAdd = new QPushButton(u"&Hinzufügen"_s, this);
    btAdd->setObjectName(u"btAddKey"_s);
    btAdd->setAutoDefault(false);
    auto *btDelete = new QPushButton(u"&Entfernen"_s, this);
    btDelete->setObjectName(u"btDeleteKey"_s);
    btDelete->setAutoDefault(false);
    buttons->addWidget(btAdd);
    buttons->addWidget(btDelete);
    buttons->addStretch(1);
    const TOkCancelButtons okCancel = AddOkCancelButtons(this, buttons);
    QPushButton *btOK = okCancel.ok;
    QPushButton *btCancel = okCancel.cancel;
    layout->addLayout(buttons);
    resize(520, 340);

    for (const QString &key : OdbcDataSourceKeys(dsn)) {
        // The unmasked value goes into "original", so an untouched secret compares equal later and
        // is not written again.
        const QString value = ReadOdbcIniValue(dsn, key, QString(), OdbcIniFileName());
        d->original.append({key, value});
        d->addRow(key, value, key.compare(u"Driver"_s, Qt::CaseInsensitive) == 0);
    }

    connect(btAdd, &QPushButton::clicked, this, [this] {
        d->addRow(QString(), QString(), false);
        // addRow appends at the end, so the last row is the new one; its key cell opens for typing
        // at once.
        d->tblKeys->setCurrentCell(d->tblKeys->rowCount() - 1, 0);
        d->tblKeys->editItem(d->tblKeys->item(d->tblKeys->rowCount() - 1, 0));
    });
    connect(btDelete, &QPushButton::clicked, this, [this] {
        const int row = d->tblKeys->currentRow();
        const QTableWidgetItem *key = row >= 0 ? d->tblKeys->item(row, 0) : nullptr;
        // Without a current row, or on the fixed driver row, the button does nothing. Other rows
        // leave only the table here; the data source changes on saving.
        if (!key || !(key->flags() & Qt::ItemIsEditable))
            return;
        d->tblKeys->removeRow(row);
    });
    connect(btOK, &QPushButton::clicked, this, &TfOdbcKeysDlg::accept);
    connect(btCancel, &QPushButton::clicked, this, &TfOdbcKeysDlg::reject);
    // Comes last because it looks up btOK by its object name.
    ApplySetupFormHooks(this, Qt::Key_F3, false);
}

TfOdbcKeysDlg::~TfOdbcKeysDlg() = default;

QString TfOdbcKeysDlg::Dsn() const
{
    return d->dsn;
}

// Works in two passes: the first collects and checks all rows and may throw, the second builds the
// differences. A bad key in the last row therefore still leaves the data source untouched, with
// the cursor on the offending row.
void TfOdbcKeysDlg::SaveKeys()
{
    QList<QPair<QString, QString>> rows;
    for (int row = 0; row < d->tblKeys->rowCount(); ++row) {
        const QTableWidgetItem *keyItem = d->tblKeys->item(row, 0);
        const QTableWidgetItem *valueItem = d->tblKeys->item(row, 1);
        const QString key = keyItem ? keyItem->text().trimmed() : QString();
        // Rows without a key are dropped; emptying the key cell of an existing entry thus removes
        // that entry.
        if (key.isEmpty())
            continue;
        // These characters have a meaning in an ini file: "=" ends the key and brackets enclose a
        // section name.
        if (key.contains(u'=') || key.contains(u'[') || key.contains(u']')) {
            d->tblKeys->setCurrentCell(row, 0);
            throw Exception(
                Format(u"Der Schlüssel \"%s\" enthält ein unzulässiges Zeichen."_s, {key}));
        }
        QString value = valueItem ? valueItem->text() : QString();
        if (IsSecretName(key) && value == kMasked && valueItem)
            value = valueItem->data(Qt::UserRole).toString();
        // Keys are compared without regard to case, so "Server" and "SERVER" collide.
        for (const auto &[seen, unused] : rows) {
            Q_UNUSED(unused);
            if (seen.compare(key, Qt::CaseInsensitive) == 0) {
                d->tblKeys->setCurrentCell(row, 0);
                throw Exception(Format(u"Der Schlüssel \"%s\" kommt doppelt vor."_s, {key}));
            }
        }
        rows.append({key, value});
    }

    // the dialog's changes are one change of the data source, written whole
    QStringList removed;
    // A renamed key counts as removal of the old name plus addition of the new one.
    for (const auto &[key, value] : std::as_const(d->original)) {
        const bool kept = std::any_of(rows.begin(), rows.end(), [&key = key](const auto &row) {
            return row.first.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (!kept) {
            TraceMsg(tkSettings, 5,
                     u"ODBC-Einstellung entfernt: DSN ["_s + d->dsn + u"], Key ["_s + key + u']');
            removed << key;
        }
    }
    QList<QPair<QString, QString>> changed;
    for (const auto &[key, value] : std::as_const(rows)) {
        // The name is matched exactly here but without case above: changing "server" to "Server"
        // is no removal, but the entry is written again under the new spelling.
        const auto before = std::find_if(d->original.begin(), d->original.end(),
                                         [&key = key](const auto &o) { return o.first == key; });
        if (before != d->original.end() && before->second == value)
            continue;
        TraceMsg(tkSettings, 5,
                 u"ODBC-Einstellung: DSN ["_s + d->dsn + u"], Key ["_s + key + u"], Value ["_s +
                     MaskSecret(key, value) + u']');
        changed.append({key, value});
    }
    // An unchanged table causes no write at all.
    if (!removed.isEmpty() || !changed.isEmpty())
        WriteOdbcIniValues(d->dsn, changed, removed);
    // Reached only when the write did not throw; a second save then compares with the new state.
    d->original = rows;
}

void TfOdbcKeysDlg::accept()
{
    // The dialog closes only after SaveKeys ran through; otherwise it stays open for correction.
    if (RunGuarded(this, u"ODBC-Treibereinstellungen"_s, [this] { SaveKeys(); }))
        QDialog::accept();
}
