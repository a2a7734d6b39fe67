#pragma once
// What a renderer that leaves unchanged frames undrawn cannot see in the frames themselves.

/// Whether a device was asked, since the last call, to set state, clear or draw outside BeginScene ... EndScene (a
/// clear of the back buffer between frames, a state set for the next one). One answer for the process, which has
/// one window.
bool TakeChangesOutsideScene();
