/*
 * Ties the grid's column and row classes to the component-class registry through small factories.
 * Each factory gets an owner and an index, casts the owner to the grid and returns a new object by
 * raw pointer. Columns share one template, while rows need their own factory because their
 * constructor takes no index.
 */
#include "balancepanel/uBalancePanelRegistry.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "foundation/uPropertyStream.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// T needs its own meta-object, since that is the registration key, and a constructor taking grid
// and index.
template <typename T> void registerColumn()
{
    RegisterComponentClass(T::staticMetaObject, [](QObject *Owner, int Index) -> QObject * {
        // An owner that is not a TBalanceGrid makes the cast yield null, so the constructor
        // receives a null grid.
        return new T(qobject_cast<TBalanceGrid *>(Owner), Index);
    });
}

} // namespace

void RegisterBalancePanelClasses()
{
    // the caption column a new grid starts with
    SetHeadlineColumnFactory([](TBalanceGrid *Grid) -> std::unique_ptr<TColObjectBase> {
        return std::make_unique<TColObjHeadline>(Grid, 1);
    });
    registerColumn<TColObject>();
    registerColumn<TColObjHeadline>();
    registerColumn<TColObjCalc>();
    registerColumn<TColObjCalc2>();
    registerColumn<TColObjLine>();
    registerColumn<TColObjRange>();
    registerColumn<TColObjPlan>();
    registerColumn<TColObjPercent>();
    registerColumn<TColObjManual>();
    registerColumn<TColObjFF>();
    registerColumn<TColObjKST>();
    registerColumn<TColObjWZ>();
    registerColumn<TColObjGenericRange>();
    RegisterComponentClass(TRowObject::staticMetaObject,
                           [](QObject *Owner, int Index) -> QObject * {
                               auto *row = new TRowObject(qobject_cast<TBalanceGrid *>(Owner));
                               row->SetTheRow(Index);
                               return row;
                           });
}

QStringList BalancePanelClassNames()
{
    // Maintained by hand: a class registered above must be added here too, at the same position.
    return {u"TColObject"_s,          u"TColObjHeadline"_s, u"TColObjCalc"_s, u"TColObjCalc2"_s,
            u"TColObjLine"_s,         u"TColObjRange"_s,    u"TColObjPlan"_s, u"TColObjPercent"_s,
            u"TColObjManual"_s,       u"TColObjFF"_s,       u"TColObjKST"_s,  u"TColObjWZ"_s,
            u"TColObjGenericRange"_s, u"TRowObject"_s};
}
