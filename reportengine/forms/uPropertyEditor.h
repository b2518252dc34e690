#pragma once

// The property inspector's editors: for each entry of a TPropertyList a caption and an
// editor on the designer's property panel, by the entry's display format. Labels
// ("PropEdLabel" + name) and the toggle buttons ("Prop" + image name) are kept on the panel
// and reused; every other editor is rebuilt. Editors write through the entry (SetValue or
// the ordinal writers) into all owners, then fire the list's PropertyEdited.
//
// Every editor carries its entry in the dynamic property "propertyEntry".

#include "reportengine/uPropertyList.h"

#include <QtCore/QString>

#include <functional>

class QWidget;

// Builds the editors of every entry at (x, y); on return y is below the last editor.
// Locked editors show the value but do not change it.
void MakeEditor(TPropertyList &list, QWidget *panel, int &x, int &y, bool locked);
void MakeEditor(TPropertyListItem &entry, QWidget *panel, int &x, int &y, bool locked);
// Frees the editors the panel holds.
void RemovePropertyEditor(QWidget *panel);

// The dialogs behind the sort-order, field-list, SQL-filter and dataset-filter entries come
// from the dialog unit, which installs them here: each gets the current value and the
// dataset and returns true with the new value after OK.
struct TPropertyDialogEditors
{
    std::function<bool(QWidget *parent, const QString &caption, TDataSet *dataSet,
                       QString &value)>
        SortOrder; // caption: empty, or "Feldliste zusammenstellen" for field lists
    std::function<bool(QWidget *parent, TDataSet *dataSet, QString &value)> SQLFilter;
    std::function<bool(QWidget *parent, TDataSet *dataSet, QString &value)> DataSetFilter;
};
TPropertyDialogEditors &PropertyDialogEditors();

// Installs MakeEditor, RemovePropertyEditor and the field choices as the report items'
// editor hooks, and the sort and filter dialogs (called once at program start).
void InstallPropertyEditorHooks();
