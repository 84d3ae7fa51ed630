#include "core/crypto/Logging.h"

// Warnings and above by default: info lines of the crypto service appear only when rules enable them.
Q_LOGGING_CATEGORY(lcCrypto, "korvain.crypto", QtWarningMsg)
