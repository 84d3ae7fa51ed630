#pragma once

#include <QByteArray>

#include <functional>

namespace Calls {

// Process-wide pool of RSA-4096 pairs made ahead of need: making one takes seconds, far too
// long for the moment a call starts. Generation runs on threads of its own, so legs waiting
// for a pair can never keep the jobs that make one from running.
class RsaKeyStorage {
public:
    struct RsaKeyPair {
        QByteArray publicKey;  // PKCS#1 PEM
        QByteArray privateKey; // PKCS#1 PEM
    };

    // Makes one pair (both texts empty when generation fails) and appends it to the pool.
    static void generateMore();
    static void generateMoreAsync();
    // Starts the first two jobs; only the first call in the process does anything.
    static void startGeneration();

    // Starts one job to replace the pair taken, then takes the oldest pair, waiting for one.
    // Blocks for up to one generation: never call it on the GUI thread.
    static RsaKeyPair getKeyPair();
    // The same, giving up (false, nothing taken) once `cancelled` says so.
    static bool getKeyPair(RsaKeyPair *out, const std::function<bool()> &cancelled);

    static int readyPairs();

    // Test seams: pairs from `generator` instead of real RSA-4096 generation (null restores it);
    // reset waits for running jobs, then empties the pool and forgets that generation started.
    // A client process started with KORVAIN_CALL_KEY_PAIRS naming a folder of PEM pairs takes
    // those in turn instead of making any.
    using Generator = std::function<RsaKeyPair()>;
    static void setGeneratorForTesting(Generator generator);
    static void resetForTesting();
};

} // namespace Calls
