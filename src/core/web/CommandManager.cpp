/*
 * Defines the shared manager pointer, null until a manager exists.
 */
#include "core/web/CommandManager.h"

CommandManager *commandManager = nullptr;

CommandManager::~CommandManager() = default;
