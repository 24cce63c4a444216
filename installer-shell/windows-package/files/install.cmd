@echo off
rem Starts the installer for the sample translation, with the sample game.
cd /d "%~dp0"
start "" "%~dp0lumetra-installer.exe" --assets "%~dp0package" --engine "%~dp0engine\lumetra-engine.exe" --game-root "%~dp0sample-game"
