#pragma once

// The process's local time zone, read once.
namespace LocalZone {

// Every local time (each contact, chat and history record has one) goes through the C library's
// zone data, which looks at /etc/localtime again on every conversion while TZ is unset. Pointing
// TZ at that file, when it is unset, has it read once. Call before any thread starts.
void readOnce();

} // namespace LocalZone
