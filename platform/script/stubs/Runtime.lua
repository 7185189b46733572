---@meta
-- Type stubs of the runtime's base scripts (value types, beats, coroutine waits) and
-- the globals a game defines, written by tessel stubs.

---@class Vector2
---@field x number
---@field y number
---@operator add(Vector2): Vector2
---@operator sub(Vector2): Vector2
---@operator unm: Vector2
---@operator mul(number): Vector2
---@operator div(number): Vector2
---@overload fun(x: number?, y: number?): Vector2
Vector2 = {}
---@param x number?
---@param y number?
---@return Vector2
function Vector2.New(x, y) end
---@return Vector2
function Vector2:Clone() end
---@param x number?
---@param y number?
---@return Vector2
function Vector2:Set(x, y) end
---@return number
function Vector2:SqrMagnitude() end
---@return number
function Vector2:Magnitude() end
---@return Vector2
function Vector2:Normalize() end
---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Dot(a, b) end
---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Distance(a, b) end
---@param a Vector2
---@param b Vector2
---@param t number
---@return Vector2
function Vector2.Lerp(a, b, t) end
---@return Vector2
function Vector2.Zero() end
---@return Vector2
function Vector2.One() end

---@class Vector3
---@field x number
---@field y number
---@field z number
---@operator add(Vector3): Vector3
---@operator sub(Vector3): Vector3
---@operator unm: Vector3
---@operator mul(number): Vector3
---@operator div(number): Vector3
---@overload fun(x: number?, y: number?, z: number?): Vector3
Vector3 = {}
---@param x number?
---@param y number?
---@param z number?
---@return Vector3
function Vector3.New(x, y, z) end
---@return Vector3
function Vector3:Clone() end
---@param x number?
---@param y number?
---@param z number?
---@return Vector3
function Vector3:Set(x, y, z) end
---@return number
function Vector3:SqrMagnitude() end
---@return number
function Vector3:Magnitude() end
---@return Vector3
function Vector3:Normalize() end
---@param a Vector3
---@param b Vector3
---@return number
function Vector3.Dot(a, b) end
---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Cross(a, b) end
---@param a Vector3
---@param b Vector3
---@return number
function Vector3.Distance(a, b) end
---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Scale(a, b) end
---@param a Vector3
---@param b Vector3
---@param t number
---@return Vector3
function Vector3.Lerp(a, b, t) end
---@return Vector3
function Vector3.Zero() end
---@return Vector3
function Vector3.One() end
---@return Vector3
function Vector3.Up() end
---@return Vector3
function Vector3.Forward() end
---@return Vector3
function Vector3.Right() end

---@class Vector4
---@field x number
---@field y number
---@field z number
---@field w number
---@operator add(Vector4): Vector4
---@operator sub(Vector4): Vector4
---@operator unm: Vector4
---@operator mul(number): Vector4
---@operator div(number): Vector4
---@overload fun(x: number?, y: number?, z: number?, w: number?): Vector4
Vector4 = {}
---@param x number?
---@param y number?
---@param z number?
---@param w number?
---@return Vector4
function Vector4.New(x, y, z, w) end
---@return Vector4
function Vector4:Clone() end
---@return number
function Vector4:SqrMagnitude() end
---@return number
function Vector4:Magnitude() end
---@param a Vector4
---@param b Vector4
---@return number
function Vector4.Dot(a, b) end
---@param a Vector4
---@param b Vector4
---@param t number
---@return Vector4
function Vector4.Lerp(a, b, t) end
---@return Vector4
function Vector4.Zero() end
---@return Vector4
function Vector4.One() end

-- Rotations in degrees; Euler turns around Z, then X, then Y.
---@class Quaternion
---@field x number
---@field y number
---@field z number
---@field w number
---@operator mul(Quaternion): Quaternion
---@overload fun(x: number?, y: number?, z: number?, w: number?): Quaternion
Quaternion = {}
---@param x number?
---@param y number?
---@param z number?
---@param w number?
---@return Quaternion
function Quaternion.New(x, y, z, w) end
---@return Quaternion
function Quaternion.Identity() end
---@return Quaternion
function Quaternion:Clone() end
---@param degrees number
---@param axis Vector3
---@return Quaternion
function Quaternion.AngleAxis(degrees, axis) end
---@param x number|Vector3
---@param y number?
---@param z number?
---@return Quaternion
function Quaternion.Euler(x, y, z) end
---@param a Quaternion
---@param b Quaternion
---@return number
function Quaternion.Dot(a, b) end
---@return Quaternion
function Quaternion:Inverse() end
---@return Quaternion
function Quaternion:Normalize() end
---@param a Quaternion
---@param b Quaternion
---@return number
function Quaternion.Angle(a, b) end

-- A list of handlers called in order; a handler added with a table is called as
-- fn(obj, ...), and the pair is its identity for Remove.
---@class EventClass
EventClass = {}
---@param fn function
---@param obj table?
function EventClass:Add(fn, obj) end
---@param fn function
---@param obj table?
function EventClass:Remove(fn, obj) end
---@return integer
function EventClass:Count() end
function EventClass:Clear() end

-- Called every frame during the updates.
---@type EventClass
UpdateBeat = nil
-- Called every frame after the updates.
---@type EventClass
LateUpdateBeat = nil
-- Called at every fixed step (0.02 s of game time).
---@type EventClass
FixedUpdateBeat = nil

-- Runs fn(...) as a coroutine now (or starts a coroutine made by WrapLuaCoroutine).
---@param fn function|thread
---@param ... any
---@return thread
function StartCoroutine(fn, ...) end
-- Its pending wait is dropped and it is never resumed by a wait.
---@param co thread
function StopCoroutine(co) end
-- The coroutine for fn, not started.
---@param fn function
---@return thread
function WrapLuaCoroutine(fn) end
-- Suspends the running coroutine for game seconds.
---@param seconds number
function WaitForSeconds(seconds) end
-- Suspends the running coroutine until the next fixed step.
function WaitForFixedUpdate() end
-- Suspends the running coroutine until the end of the frame.
function WaitForEndOfFrame() end
-- Suspends the running coroutine until the next frame (or until an async operation given
-- as value is done); gives back what the wait gave.
---@param value any?
---@return any
function Yield(value) end

-- The game's arguments: arg[0] the game, arg[1..n] the words after `--` of tessel run.
---@type string[]
arg = {}

-- Defined by the game: called once GameLaunch.lua has run.
function GameStart() end
-- Defined by the game: called after a live reload with the reloaded modules' names.
---@param names string[]
function OnScriptReload(names) end
