#pragma once

// A report grid host for tests: each answer the test sets is a function here; one left empty
// gets IHalvoniGridHost's default (no editor, cancelled, the platform's progress display, no
// file name). Install it with Install(grid); the test changes its functions while the grid
// uses it. The messages the grid gives its host are kept in Messages, its status-line notes in
// Statuses, in their order, and not shown.

#include "personnelcost/report/uHalvoniPanel.h"

#include <functional>
#include <memory>
#include <vector>

class THalvoniTestHost : public IHalvoniGridHost
{
public:
    std::function<bool(TPersColObject &Column, QPoint &ScreenPos, TNavigation &Navigation)>
        ColumnEditor;
    std::function<bool(THalvoniGrid &Grid, int ACol, int ARow, QString &Text, const QFont *Font)>
        CellEditor;
    std::function<std::unique_ptr<Platform::IProgressSink>()> Progress;
    std::function<QString(const TFileDialogRequest &Request)> SaveFileName;

    struct TMessage
    {
        QString Text;
        TMsgDlgType Kind = mtCustom;
        bool operator==(const TMessage &) const = default;
    };
    std::vector<TMessage> Messages;
    std::vector<QString> Statuses;

    // A new host installed on Grid in place of the one it had, returned for the test to fill.
    static std::shared_ptr<THalvoniTestHost> Install(THalvoniGrid &Grid)
    {
        auto host = std::make_shared<THalvoniTestHost>();
        Grid.SetHost(host);
        return host;
    }

    bool EditColumn(TPersColObject &Column, QPoint &ScreenPos, TNavigation &Navigation) override
    {
        return ColumnEditor ? ColumnEditor(Column, ScreenPos, Navigation)
                            : IHalvoniGridHost::EditColumn(Column, ScreenPos, Navigation);
    }
    bool EditCellText(THalvoniGrid &Grid, int ACol, int ARow, QString &Text,
                      const QFont *Font) override
    {
        return CellEditor ? CellEditor(Grid, ACol, ARow, Text, Font)
                          : IHalvoniGridHost::EditCellText(Grid, ACol, ARow, Text, Font);
    }
    std::unique_ptr<Platform::IProgressSink> CreateProgress() override
    {
        return Progress ? Progress() : IHalvoniGridHost::CreateProgress();
    }
    void ShowMessage(const QString &Text, TMsgDlgType Kind) override
    {
        Messages.push_back({Text, Kind});
    }
    QString AskSaveFileName(const TFileDialogRequest &Request) override
    {
        return SaveFileName ? SaveFileName(Request) : IHalvoniGridHost::AskSaveFileName(Request);
    }
    void ShowStatus(const QString &Text) override { Statuses.push_back(Text); }
};
