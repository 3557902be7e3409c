#pragma once
// Where the module's parts register their long-lived objects (ObjetosModulo.h) before the first
// load. Each part that brings one of the four objects adds its line to ObjetosRegistrados.cpp.
void RegistrarObjetosModulo();
