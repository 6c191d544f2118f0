#pragma once

// Waits 0 to 2147483.647 seconds (anything else raises error 5), letting the
// runtime process its events every 9 ms, so that a stop or a pause from the
// user reaches the waiting thread.
void wait_seconds(double seconds);
