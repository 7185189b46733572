-- Value types shared with the engine: Vector2, Vector3, Vector4 and Quaternion.
-- Values are plain tables {x=, y=, ...} whose metatable is the type table, so
-- v.x, v + w, v * 2, v == w and v:Magnitude() work, and the engine converts any such
-- table on the way in. Quaternions use degrees; Euler(x, y, z) turns around Z, then X,
-- then Y, as the engine does.

local sqrt, acos, sin, cos, min, max = math.sqrt, math.acos, math.sin, math.cos, math.min, math.max
local setmetatable, rawget, type, format = setmetatable, rawget, type, string.format
local rad, deg = math.pi / 180, 180 / math.pi
local epsilon = 1e-6

local function clamp01(t) return max(0, min(1, t)) end

-- A type table that is also the metatable of its values; unknown keys read statics.
local function ValueType(name)
  local T = {}
  T.__index = T
  T.__name = name
  setmetatable(T, { __call = function(_, ...) return T.New(...) end })
  return T
end

------------------------------------------------------------------------------- Vector2
Vector2 = ValueType("Vector2")
local Vector2 = Vector2

function Vector2.New(x, y) return setmetatable({ x = x or 0, y = y or 0 }, Vector2) end
function Vector2:Clone() return Vector2.New(self.x, self.y) end
function Vector2:Set(x, y) self.x, self.y = x or 0, y or 0; return self end
function Vector2:SqrMagnitude() return self.x * self.x + self.y * self.y end
function Vector2:Magnitude() return sqrt(self.x * self.x + self.y * self.y) end
function Vector2:Normalize()
  local m = self:Magnitude()
  if m > epsilon then return Vector2.New(self.x / m, self.y / m) end
  return Vector2.New(0, 0)
end
function Vector2.Dot(a, b) return a.x * b.x + a.y * b.y end
function Vector2.Distance(a, b) return (a - b):Magnitude() end
function Vector2.Lerp(a, b, t)
  t = clamp01(t)
  return Vector2.New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)
end
function Vector2.Zero() return Vector2.New(0, 0) end
function Vector2.One() return Vector2.New(1, 1) end

Vector2.__add = function(a, b) return Vector2.New(a.x + b.x, a.y + b.y) end
Vector2.__sub = function(a, b) return Vector2.New(a.x - b.x, a.y - b.y) end
Vector2.__unm = function(a) return Vector2.New(-a.x, -a.y) end
Vector2.__mul = function(a, b)
  if type(a) == "number" then return Vector2.New(a * b.x, a * b.y) end
  return Vector2.New(a.x * b, a.y * b)
end
Vector2.__div = function(a, s) return Vector2.New(a.x / s, a.y / s) end
Vector2.__eq = function(a, b) return a.x == b.x and a.y == b.y end
Vector2.__tostring = function(a) return format("(%.2f, %.2f)", a.x, a.y) end

------------------------------------------------------------------------------- Vector3
Vector3 = ValueType("Vector3")
local Vector3 = Vector3

function Vector3.New(x, y, z) return setmetatable({ x = x or 0, y = y or 0, z = z or 0 }, Vector3) end
function Vector3:Clone() return Vector3.New(self.x, self.y, self.z) end
function Vector3:Set(x, y, z) self.x, self.y, self.z = x or 0, y or 0, z or 0; return self end
function Vector3:SqrMagnitude() return self.x * self.x + self.y * self.y + self.z * self.z end
function Vector3:Magnitude() return sqrt(self:SqrMagnitude()) end
function Vector3:Normalize()
  local m = self:Magnitude()
  if m > epsilon then return Vector3.New(self.x / m, self.y / m, self.z / m) end
  return Vector3.New(0, 0, 0)
end
function Vector3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function Vector3.Cross(a, b)
  return Vector3.New(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
function Vector3.Distance(a, b) return (a - b):Magnitude() end
function Vector3.Scale(a, b) return Vector3.New(a.x * b.x, a.y * b.y, a.z * b.z) end
function Vector3.Lerp(a, b, t)
  t = clamp01(t)
  return Vector3.New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end
function Vector3.Zero() return Vector3.New(0, 0, 0) end
function Vector3.One() return Vector3.New(1, 1, 1) end
function Vector3.Up() return Vector3.New(0, 1, 0) end
function Vector3.Forward() return Vector3.New(0, 0, 1) end
function Vector3.Right() return Vector3.New(1, 0, 0) end

Vector3.__add = function(a, b) return Vector3.New(a.x + b.x, a.y + b.y, a.z + b.z) end
Vector3.__sub = function(a, b) return Vector3.New(a.x - b.x, a.y - b.y, a.z - b.z) end
Vector3.__unm = function(a) return Vector3.New(-a.x, -a.y, -a.z) end
Vector3.__mul = function(a, b)
  if type(a) == "number" then return Vector3.New(a * b.x, a * b.y, a * b.z) end
  return Vector3.New(a.x * b, a.y * b, a.z * b)
end
Vector3.__div = function(a, s) return Vector3.New(a.x / s, a.y / s, a.z / s) end
Vector3.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
Vector3.__tostring = function(a) return format("(%.2f, %.2f, %.2f)", a.x, a.y, a.z) end

------------------------------------------------------------------------------- Vector4
Vector4 = ValueType("Vector4")
local Vector4 = Vector4

function Vector4.New(x, y, z, w)
  return setmetatable({ x = x or 0, y = y or 0, z = z or 0, w = w or 0 }, Vector4)
end
function Vector4:Clone() return Vector4.New(self.x, self.y, self.z, self.w) end
function Vector4:SqrMagnitude()
  return self.x * self.x + self.y * self.y + self.z * self.z + self.w * self.w
end
function Vector4:Magnitude() return sqrt(self:SqrMagnitude()) end
function Vector4.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end
function Vector4.Lerp(a, b, t)
  t = clamp01(t)
  return Vector4.New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
    a.w + (b.w - a.w) * t)
end
function Vector4.Zero() return Vector4.New(0, 0, 0, 0) end
function Vector4.One() return Vector4.New(1, 1, 1, 1) end

Vector4.__add = function(a, b) return Vector4.New(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w) end
Vector4.__sub = function(a, b) return Vector4.New(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w) end
Vector4.__unm = function(a) return Vector4.New(-a.x, -a.y, -a.z, -a.w) end
Vector4.__mul = function(a, b)
  if type(a) == "number" then a, b = b, a end
  return Vector4.New(a.x * b, a.y * b, a.z * b, a.w * b)
end
Vector4.__div = function(a, s) return Vector4.New(a.x / s, a.y / s, a.z / s, a.w / s) end
Vector4.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end
Vector4.__tostring = function(a) return format("(%.2f, %.2f, %.2f, %.2f)", a.x, a.y, a.z, a.w) end

---------------------------------------------------------------------------- Quaternion
Quaternion = ValueType("Quaternion")
local Quaternion = Quaternion

function Quaternion.New(x, y, z, w)
  return setmetatable({ x = x or 0, y = y or 0, z = z or 0, w = w or 1 }, Quaternion)
end
function Quaternion.Identity() return Quaternion.New(0, 0, 0, 1) end
function Quaternion:Clone() return Quaternion.New(self.x, self.y, self.z, self.w) end

function Quaternion.AngleAxis(degrees, axis)
  local m = sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z)
  if m < epsilon then return Quaternion.Identity() end
  local half = degrees * rad * 0.5
  local s = sin(half) / m
  return Quaternion.New(axis.x * s, axis.y * s, axis.z * s, cos(half))
end

-- Around Z, then X, then Y: q = qy * qx * qz.
function Quaternion.Euler(x, y, z)
  if type(x) == "table" then x, y, z = x.x, x.y, x.z end
  local qx = Quaternion.AngleAxis(x, Vector3.Right())
  local qy = Quaternion.AngleAxis(y, Vector3.Up())
  local qz = Quaternion.AngleAxis(z, Vector3.Forward())
  return qy * qx * qz
end

function Quaternion.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end

function Quaternion:Inverse()
  local n = Quaternion.Dot(self, self)
  if n < epsilon then return Quaternion.Identity() end
  return Quaternion.New(-self.x / n, -self.y / n, -self.z / n, self.w / n)
end

function Quaternion:Normalize()
  local m = sqrt(Quaternion.Dot(self, self))
  if m < epsilon then return Quaternion.Identity() end
  return Quaternion.New(self.x / m, self.y / m, self.z / m, self.w / m)
end

-- The angle in degrees between two rotations.
function Quaternion.Angle(a, b)
  local d = Quaternion.Dot(a:Normalize(), b:Normalize())
  if d < 0 then d = -d end
  return 2 * acos(min(d, 1)) * deg
end

Quaternion.__mul = function(a, b)
  if rawget(b, "w") == nil then
    -- Rotates the vector b: q * v * q^-1.
    local x, y, z, w = a.x, a.y, a.z, a.w
    local tx = 2 * (y * b.z - z * b.y)
    local ty = 2 * (z * b.x - x * b.z)
    local tz = 2 * (x * b.y - y * b.x)
    return Vector3.New(b.x + w * tx + (y * tz - z * ty), b.y + w * ty + (z * tx - x * tz),
      b.z + w * tz + (x * ty - y * tx))
  end
  return Quaternion.New(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
    a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
    a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
    a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
end
Quaternion.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end
Quaternion.__tostring = function(a)
  return format("(%.4f, %.4f, %.4f, %.4f)", a.x, a.y, a.z, a.w)
end
