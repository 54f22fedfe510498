/*
 * Hands out the current application's clock by reference, not a copy.
 */
#include "engine/core/Time.h"

#include "engine/core/Application.h"

namespace hf {

Time& Time::Main() {
    return Application::Require().time;
}

}  // namespace hf
