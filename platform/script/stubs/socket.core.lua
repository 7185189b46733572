---@meta socket.core
-- The sockets library's core (require "socket.core"); Tessel's own TCP channel is
-- Tessel.SocketClient.

local socket = {}
-- Seconds since the epoch, with a fraction.
---@return number
function socket.gettime() end
---@param seconds number
function socket.sleep(seconds) end
---@return table|nil, string?
function socket.tcp() end
---@return table|nil, string?
function socket.udp() end
---@param recvt table?
---@param sendt table?
---@param timeout number?
---@return table, table, string?
function socket.select(recvt, sendt, timeout) end
---@param address string
---@param port integer
---@return table|nil, string?
function socket.connect(address, port) end
---@param address string
---@param port integer
---@return table|nil, string?
function socket.bind(address, port) end
---@type table
socket.dns = {}
return socket
