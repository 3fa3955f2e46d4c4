// The snapshot's sources in the running program: the primary display state, the
// settings, the Bible store, the application database, the output windows, the recording
// and the broadcast. Each read takes the one lock its owner holds and releases it before
// answering. Any thread.
#pragma once

#include <memory>

#include "app/app_state.hpp"
#include "remote/commands/remote_snapshot.hpp"

namespace qv {

std::unique_ptr<SnapshotSources> app_snapshot_sources(AppState const& state);

// The active service: the open one (recovery.json), else the first by name; none
// without services. Shared with the service and scripture methods.
ActiveService load_active_service(AppState const& state);

}  // namespace qv
