/*
 * Gives the notification manager interface its virtual destructor outside the header.
 */
#include "core/web/NotificationManager.h"

NotificationManager::~NotificationManager() = default;
