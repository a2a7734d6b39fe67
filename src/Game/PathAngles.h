#pragma once
// Angles along the race path as the scripts receive them: wrapped into [0, 2 pi].

/// 2 pi as the race path's angles use it.
constexpr float kPathFullTurn = 6.2831855f;

/// Wraps an angle into [0, 2 pi]: 2 pi itself stays (a piece running along -x reads pi + pi), a whole number of
/// turns above it reads 2 pi, one below 0 reads 0. An angle that is not finite comes back as NaN at once.
float WrapPathAngle(float angle);
