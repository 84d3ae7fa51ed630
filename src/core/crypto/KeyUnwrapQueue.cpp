/*
 * Spreads private-key decryptions over event-loop turns. unwrap() filters a frame's keys into a
 * job and either runs a turn at once or posts one; turn() works through the jobs in order of
 * arrival, hands each finished job to its callback, and posts another turn while work remains. The
 * jobs are unguarded, so everything has to happen on the queue's own thread.
 */
#include "core/crypto/KeyUnwrapQueue.h"

#include "contacts/ZDBaseChat.h"
#include "core/crypto/ZD_Crypt.h"

KeyUnwrapQueue::KeyUnwrapQueue(ZD_Crypt *crypt)
    : QObject(crypt)
    , crypt(crypt)
{
}

QList<int> KeyUnwrapQueue::unwrap(ZDBaseChat *conversation, const QMap<int, Wrapped> &wrapped,
                                  Unreadable unreadable, Done done)
{
    // Known once per frame: every key wrapped for this account is exactly this long.
    const int size = crypt->wrappedKeySize();
    Job job{conversation, {}, {}, std::move(done)};
    QList<int> dropped;
    for (auto it = wrapped.cbegin(); it != wrapped.cend(); ++it) {
        // Skipped versions do not reach the callback; if none is left, the job still completes
        // with an empty result.
        if (conversation->holdsUsableKey(it.key()))
            continue;
        const QByteArray text = ZD_Crypt::wrappedKeyText(it->text, size);
        if (text.isEmpty() && unreadable == DropUnreadable)
            dropped << it.key();
        else
            job.left.insert(it.key(), qMakePair(text, it->date));
    }
    const bool waiting = !jobs.empty();
    jobs.push_back(std::move(job));
    // Others wait for their turn first; a frame of its own costs this turn what a turn may.
    if (waiting || turning)
        postTurn();
    else
        turn();
    return dropped;
}

void KeyUnwrapQueue::clear()
{
    jobs.clear();
}

void KeyUnwrapQueue::postTurn()
{
    // One posted turn serves however many jobs arrive before it runs.
    if (turnPosted)
        return;
    turnPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset first, so that turn() can post its successor.
            turnPosted = false;
            turn();
        },
        Qt::QueuedConnection);
}

void KeyUnwrapQueue::turn()
{
    // Makes an unwrap() called from a callback post a turn instead of re-entering this one.
    turning = true;
    int budget = MostPerTurn;
    while (!jobs.empty()) {
        Job &job = jobs.front();
        while (!job.left.isEmpty() && job.conversation) {
            // The map is sorted by version, so its last entry is the highest. Twenty readable keys
            // go 8, 8 and 4 over three turns.
            const auto newest = std::prev(job.left.end());
            const int version = newest.key();
            const QByteArray text = newest->first;
            // Asked again because a usable key may have arrived since the job was queued.
            if (job.conversation->holdsUsableKey(version)) {
                job.left.erase(newest);
                continue;
            }
            // Unreadable entries need no decryption, so they are still settled once the budget is
            // spent.
            if (!text.isEmpty() && budget == 0)
                break;
            CLDeclarations::GKData key;
            key.date = newest->second;
            if (!text.isEmpty()) {
                --budget;
                key.key = crypt->decryptWithPrivateKey(text);
            }
            key.valid = !key.key.isEmpty();
            job.read.insert(version, key);
            job.left.erase(newest);
        }
        if (!job.left.isEmpty() && job.conversation)
            break;
        // Moved out and popped before the callback, which may add to or clear the deque that job
        // refers into.
        Job finished = std::move(job);
        jobs.pop_front();
        // May well start more work, or forget all of it at a log-out.
        if (finished.done)
            finished.done(finished.conversation, finished.read);
    }
    turning = false;
    if (!jobs.empty())
        postTurn();
}
