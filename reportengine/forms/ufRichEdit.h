#pragma once

// The rich-text editor the property inspector opens for memo and rich-text entries: a tool
// bar (file, clipboard, undo, font, size, bold, italic, underline, alignment, bullets), a
// ruler with the first-line, left and right indent markers, the editor, and a status bar
// with the cursor position and the modified state. "Zurück" closes it with OK.
//
// Files: RTF (our own reader and writer, reportengine/uRTF) or plain text in Windows-1252.
// A damaged RTF file shows what could be read and says so.

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <memory>

class QTextDocument;
class QTextEdit;

class TfRichEdit : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool FlatTextOnly READ FlatTextOnly WRITE SetFlatTextOnly)

public:
    explicit TfRichEdit(QWidget *parent = nullptr);
    ~TfRichEdit() override;

    // True: only unformatted text (formatting controls disabled, ruler hidden).
    bool FlatTextOnly() const;
    void SetFlatTextOnly(bool value);

    QTextEdit *Editor() const;
    QTextDocument *Document() const;
    // "Unbenannt" until a file was opened or saved.
    const QString &FileName() const;

    // The file actions (also on the tool bar and their shortcuts).
    void FileNew();
    void FileOpen();
    bool FileSave();
    bool FileSaveAs();
    void FilePrint();
    // Opens the file; a damaged file shows what could be read and a message.
    void OpenFile(const QString &fileName);

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;

    void SelectionChange();
    void UpdateCursorPos();
    void UpdateModified();
    void UpdateActions();
    void SetFileName(const QString &fileName);
    void WriteFile(const QString &fileName);
    void ApplyCharFormat(const class QTextCharFormat &format);
    void RulerMousePress(QWidget *marker, int x);
    void RulerMouseMove(QWidget *marker, int x);
    void RulerMouseRelease(QWidget *marker);
};
