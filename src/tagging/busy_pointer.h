#pragma once

#include "tagging/run_observer.h"

namespace korvalin {

// Shows the busy pointer for as long as it lives, however the run ends.
class BusyPointer {
  public:
    explicit BusyPointer(RunObserver& observer) : observer_(observer) { observer_.SetBusy(true); }
    ~BusyPointer() {
        try {
            observer_.SetBusy(false);
        } catch (...) {
        }
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

  private:
    RunObserver& observer_;
};

}  // namespace korvalin
