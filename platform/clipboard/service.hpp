#pragma once

// The clipboard service as the supervisor ends it.

// Puts back the text the clipboard held before this program's first write, as
// a run that failed must leave the clipboard as it was. Does nothing when
// nothing was written.
void put_back_user_text();
