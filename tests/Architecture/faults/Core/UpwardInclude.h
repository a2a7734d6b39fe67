#include "Game/Shop.h" // upward: Core sits below Game
