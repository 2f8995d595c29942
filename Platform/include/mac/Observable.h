#pragma once

// The library's observable values and listener lists (DovraneKit/Observable.h),
// by the names the platform's code and its callers use.

#include "DovraneKit/Observable.h"
#include "mac/Dispatch.h"

namespace mac {

using dovrane::Subscription;
template <class... Args>
using Listeners = dovrane::Listeners<Args...>;
template <class T>
using Published = dovrane::Published<T>;

} // namespace mac
