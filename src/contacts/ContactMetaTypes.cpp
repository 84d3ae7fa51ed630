// The contact types that travel in signals and QVariants, registered by name once the
// application object exists, so that queued connections and signal spies can carry them.
#include "contacts/CLDeclarations.h"
#include "contacts/SearchList.h"
#include "contacts/ZDBaseChat.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"

#include <QCoreApplication>

namespace {
void registerContactMetaTypes()
{
    qRegisterMetaType<CLDeclarations::GKData>();
    qRegisterMetaType<QHash<int, CLDeclarations::GKData>>();
    qRegisterMetaType<CLDeclarations::Status>();
    qRegisterMetaType<CLDeclarations::AuthType>();
    qRegisterMetaType<ZDModelAbstract *>();
    qRegisterMetaType<ZDIconListItem *>();
    qRegisterMetaType<ZDBaseChat *>();
    qRegisterMetaType<ZD_User *>();
    qRegisterMetaType<ZD_Chat *>();
    qRegisterMetaType<ZD_Group *>();
    qRegisterMetaType<SearchList>();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerContactMetaTypes)
