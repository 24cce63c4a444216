@echo off
rem Starts the installer in removal mode for the sample translation.
cd /d "%~dp0"
start "" "%~dp0lumetra-installer.exe" --assets "%~dp0package" --engine "%~dp0engine\lumetra-engine.exe" --mode uninstall --game-root "%~dp0sample-game"
