#pragma once

// The bisection of the master-data lists that are kept sorted for their look-ups (cost
// objects, account ranges).

// The index of an item that holds the key in a sorted list of count items; -1 when none.
// compare(i) says where the key lies against item i: below it (< 0), in it (0) or above it
// (> 0). Of several items that hold the key any one may be found.
template <class Compare> int BisectSorted(int count, Compare compare)
{
    if (count <= 0)
        return -1;
    if (count == 1)
        return compare(0) == 0 ? 0 : -1;
    int lo = 0;
    int hi = count - 1;
    int mid = hi / 2;
    bool found = false;
    while (!found && hi > lo) {
        const int c = compare(mid);
        if (c < 0) {
            hi = mid - 1;
            mid = lo + (hi - lo + 1) / 2;
        } else if (c == 0) {
            found = true;
        } else {
            lo = mid + 1;
            mid = lo + (hi - lo) / 2;
        }
    }
    // a key above the last item leaves mid one past the end
    if (!found && mid >= 0 && mid < count)
        found = compare(mid) == 0;
    return found ? mid : -1;
}
