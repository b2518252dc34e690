#pragma once

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTreeWidget;
class TVerInfo;

// The base about box: the program's name, version and maker above a list of the
// program's files with their versions. Programs derive from it and add their own lines
// (the libraries they load) in their constructors.
class TfAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfAbout(QWidget *AOwner = nullptr);
    ~TfAbout() override;

    // One line of the list: caption, then the two further columns.
    void AddItem(const QString &ACaption, const QString &Value, const QString &Comment);
    // The line of a file: its name, its version and its folder.
    void AddFileItem(const QString &fileName);

    TVerInfo *VerInfo1() const;

    // The translator sits in a higher layer; the program installs this hook, which is
    // given every about box when it is first shown together with the handler to call
    // after each translation of the form.
    using TTranslatorHook =
        std::function<void(QDialog *form, const std::function<void()> &afterTranslate)>;
    static void SetTranslatorHook(TTranslatorHook hook);

    // After a translation: the caption up to its first " - " and the program's version.
    void Translator1AfterTranslate();

protected:
    QTreeWidget *dblDLLs() const;
    QPushButton *BitBtn1() const;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
