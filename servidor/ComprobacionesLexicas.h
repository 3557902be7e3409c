#pragma once
// What our tokenizer finds wrong in a client statement only gives a friendlier message: the
// database's own walls (roles, read-only transactions, the extended protocol, the authorizer,
// row policies) must refuse it anyway. Tests turn the tokenizer's checks off to prove that; the
// product never does.
bool ComprobacionesLexicasActivas();
void FijarComprobacionesLexicas(bool activas);
