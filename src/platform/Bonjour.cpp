/*
 * Hands out one AvahiBonjour, made on first call and never deleted.
 */
#include "platform/Bonjour.h"

#include "platform/AvahiBonjour.h"

Bonjour &Bonjour::standard()
{
    static AvahiBonjour *const instance = new AvahiBonjour;
    return *instance;
}
