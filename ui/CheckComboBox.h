#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QComboBox>

#include <functional>
#include <vector>

class QAbstractItemDelegate;

// A combo box that can show a check box in front of every entry. Picking an entry ticks
// or unticks it; the closed box then shows the ticked entries joined by Divider, or the
// cue text in grey when none is ticked. Without check boxes it is a plain combo box with
// an optional cue text and the calculator pop-up on arithmetic keys.
class TCheckComboBox : public QComboBox
{
    Q_OBJECT

public:
    using TGetCheckedItemsString = std::function<QString(const TCheckComboBox *sender)>;

    explicit TCheckComboBox(QWidget *parent = nullptr);
    ~TCheckComboBox() override;

    int DecimalPlaces() const { return m_decimalPlaces; }
    void SetDecimalPlaces(int places) { m_decimalPlaces = places; }
    bool CheckBoxes() const { return m_checkBoxes; }
    void SetCheckBoxes(bool on);
    QString CueBanner() const { return m_cueBanner; }
    void SetCueBanner(const QString &text);
    QString Divider() const { return m_divider; }
    void SetDivider(const QString &divider);
    bool EnableCalculator() const { return m_enableCalculator; }
    void SetEnableCalculator(bool on) { m_enableCalculator = on; }
    void SetGetCheckedItemsString(TGetCheckedItemsString handler);

    // The ticked flag of entry index (entries beyond the flags read as not ticked).
    bool Selected(int index) const;
    void SetSelected(int index, bool ticked);
    int SelCount() const;
    // -1 when nothing is ticked.
    int FirstSelectedItem() const;
    void SelectAll();
    void ClearSelection();

    // What the closed box shows with check boxes on; cue is set when it is the cue text.
    QString FaceText(bool *cue = nullptr) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void Select(int index);
    // true when the key opened the calculator
    bool CalculatorKey(QKeyEvent *event);
    void FitFlags() const;

    int m_decimalPlaces = 2;
    bool m_checkBoxes = false;
    QString m_cueBanner;
    QString m_divider;
    bool m_enableCalculator = false;
    mutable std::vector<bool> m_selected;
    TGetCheckedItemsString m_getCheckedItemsString;
    QAbstractItemDelegate *m_plainDelegate = nullptr;
    QAbstractItemDelegate *m_checkDelegate = nullptr;
};

// The colour of the cue text on every check combo box (initially dark grey).
QColor CheckComboCueColor();
void SetCheckComboCueColor(const QColor &color);
