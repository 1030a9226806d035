#!/bin/lua [[
--[==[ do
]==] repeat
until x -- end
