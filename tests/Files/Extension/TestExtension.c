/* A native extension library for the extension tests and the extension_calls game, written in C
 * and built as a module: one function per calling signature (up to 4 arguments of numbers and
 * texts, 5 to 16 numbers), "RegisterCallbacks", functions with the built-in calling convention, the
 * initialisation export and functions that use every kind of runner-interface slot. Each signature
 * function answers the weighted sum 1 x a + 2 x b + ... of its arguments (a text counts as the
 * number it spells, a missing text as -1000), as a number or as text. Other functions reach the
 * data-structure entry points that the executable exports by name. */
#define _GNU_SOURCE /* RTLD_DEFAULT */
#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Keeps a function visible to a lookup by name even if the module is built with hidden visibility. */
#define EXPORT __attribute__((visibility("default")))

/* The engine's value record: 8 bytes of payload, flags, kind. */
typedef struct RValue {
    /* The members share 8 bytes, and kind says which one is meant. In this library kind 0 goes
       with number, and 5 marks a value that holds nothing. With the two 32-bit fields the record
       takes 16 bytes, and it has to match the engine's, since the two sides pass these by pointer
       and as arrays. */
    union {
        double number;
        int64_t v64;
        void* pointer;
    };
    uint32_t flags;
    uint32_t kind;
} RValue;

/* ---- the signature functions ---- */

static char s_text[64];

/* Formats into the one static buffer, so the answer holds until the next function that writes
   s_text; a caller must copy it before then. "%g" keeps six significant digits: 30 gives "30", but
   1234567 would give "1.23457e+06". */
static const char* TextOf(double value)
{
    snprintf(s_text, sizeof s_text, "%g", value);
    return s_text;
}

/* Does nothing to the number; it exists so that VALUE has a function to pick for each type. */
static double NumberValue(double value)
{
    return value;
}

/* -1000 is far from what small test arguments add up to, so a null text shows in the sum: as the
   third argument it contributes -3000. */
static double TextValue(const char* text)
{
    return text != NULL ? strtod(text, NULL) : -1000.0;
}

/* Picks the function by the argument's type and then calls it. The call stands outside _Generic
   because the branches that are not chosen must compile as well, and strtod on a double would not. */
#define VALUE(x) _Generic((x), double: NumberValue, const char*: TextValue)(x)
/* TYPE_ turns the letters N and S of the tables below into parameter types. */
#define TYPE_N double
#define TYPE_S const char*
/* RESULT_ and RETURN_ are chosen by the result digit: 1 answers the sum as a number, 2 as text
   through TextOf. */
#define RESULT_1 double
#define RESULT_2 const char*
#define RETURN_1(sum) return (sum)
#define RETURN_2(sum) return TextOf(sum)
/* Defines sig_ plus the code. The code's last digit is the result, and the digits before it are
   the arguments from last to first, 1 for a number and 2 for a text. So 121 is (text, number)
   giving a number, and 21112 is three numbers and a text giving a text. The letters must agree
   with the digits, as nothing checks them. With no arguments the sum is 0. */
#define MIXED0(code, r)                                                                                       \
    EXPORT RESULT_##r sig_##code(void)                                                                         \
    {                                                                                                          \
        RETURN_##r(0.0);                                                                                       \
    }
/* One argument with weight 1: sig_22("2.5") answers "2.5". */
#define MIXED1(code, r, A)                                                                                    \
    EXPORT RESULT_##r sig_##code(TYPE_##A a)                                                                   \
    {                                                                                                          \
        RETURN_##r(VALUE(a));                                                                                  \
    }
/* Different weights show swapped arguments: sig_121("3", 4) answers 3 + 8 = 11, while the same
   values exchanged would give 10. */
#define MIXED2(code, r, A, B)                                                                                 \
    EXPORT RESULT_##r sig_##code(TYPE_##A a, TYPE_##B b)                                                       \
    {                                                                                                          \
        RETURN_##r(VALUE(a) + 2 * VALUE(b));                                                                   \
    }
/* sig_2122("1", 2, "3") adds 1 + 4 + 9 and answers "14". */
#define MIXED3(code, r, A, B, C)                                                                              \
    EXPORT RESULT_##r sig_##code(TYPE_##A a, TYPE_##B b, TYPE_##C c)                                           \
    {                                                                                                          \
        RETURN_##r(VALUE(a) + 2 * VALUE(b) + 3 * VALUE(c));                                                    \
    }
/* With the values 1, 2, 3 and 4 in order, a function made here answers 1 + 4 + 9 + 16 = 30. */
#define MIXED4(code, r, A, B, C, D)                                                                           \
    EXPORT RESULT_##r sig_##code(TYPE_##A a, TYPE_##B b, TYPE_##C c, TYPE_##D d)                               \
    {                                                                                                          \
        RETURN_##r(VALUE(a) + 2 * VALUE(b) + 3 * VALUE(c) + 4 * VALUE(d));                                     \
    }

/* Every mix of number and text for 0 to 4 arguments, with both results: 2 + 4 + 8 + 16 + 32 = 62
   functions. A new line needs its code, result digit and letters to agree. */
MIXED0(1, 1)
MIXED0(2, 2)
MIXED1(11, 1, N)
MIXED1(12, 2, N)
MIXED1(21, 1, S)
MIXED1(22, 2, S)
MIXED2(111, 1, N, N)
MIXED2(112, 2, N, N)
MIXED2(121, 1, S, N)
MIXED2(122, 2, S, N)
MIXED2(211, 1, N, S)
MIXED2(212, 2, N, S)
MIXED2(221, 1, S, S)
MIXED2(222, 2, S, S)
MIXED3(1111, 1, N, N, N)
MIXED3(1112, 2, N, N, N)
MIXED3(1121, 1, S, N, N)
MIXED3(1122, 2, S, N, N)
MIXED3(1211, 1, N, S, N)
MIXED3(1212, 2, N, S, N)
MIXED3(1221, 1, S, S, N)
MIXED3(1222, 2, S, S, N)
MIXED3(2111, 1, N, N, S)
MIXED3(2112, 2, N, N, S)
MIXED3(2121, 1, S, N, S)
MIXED3(2122, 2, S, N, S)
MIXED3(2211, 1, N, S, S)
MIXED3(2212, 2, N, S, S)
MIXED3(2221, 1, S, S, S)
MIXED3(2222, 2, S, S, S)
MIXED4(11111, 1, N, N, N, N)
MIXED4(11112, 2, N, N, N, N)
MIXED4(11121, 1, S, N, N, N)
MIXED4(11122, 2, S, N, N, N)
MIXED4(11211, 1, N, S, N, N)
MIXED4(11212, 2, N, S, N, N)
MIXED4(11221, 1, S, S, N, N)
MIXED4(11222, 2, S, S, N, N)
MIXED4(12111, 1, N, N, S, N)
MIXED4(12112, 2, N, N, S, N)
MIXED4(12121, 1, S, N, S, N)
MIXED4(12122, 2, S, N, S, N)
MIXED4(12211, 1, N, S, S, N)
MIXED4(12212, 2, N, S, S, N)
MIXED4(12221, 1, S, S, S, N)
MIXED4(12222, 2, S, S, S, N)
MIXED4(21111, 1, N, N, N, S)
MIXED4(21112, 2, N, N, N, S)
MIXED4(21121, 1, S, N, N, S)
MIXED4(21122, 2, S, N, N, S)
MIXED4(21211, 1, N, S, N, S)
MIXED4(21212, 2, N, S, N, S)
MIXED4(21221, 1, S, S, N, S)
MIXED4(21222, 2, S, S, N, S)
MIXED4(22111, 1, N, N, S, S)
MIXED4(22112, 2, N, N, S, S)
MIXED4(22121, 1, S, N, S, S)
MIXED4(22122, 2, S, N, S, S)
MIXED4(22211, 1, N, S, S, S)
MIXED4(22212, 2, N, S, S, S)
MIXED4(22221, 1, S, S, S, S)
MIXED4(22222, 2, S, S, S, S)

EXPORT double num_5(double a1, double a2, double a3, double a4, double a5)
{
    /* From five arguments on there are numbers only, so the name gives the count instead of a
       code. The arguments 1 to 5 answer 55, the sum of their squares. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5;
}
/* The same sum as num_5, but through s_text, so the next text-returning call overwrites it. */
EXPORT const char* text_5(double a1, double a2, double a3, double a4, double a5)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5);
}

EXPORT double num_6(double a1, double a2, double a3, double a4, double a5, double a6)
{
    /* The arguments 1 to 6 answer 91. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6;
}
EXPORT const char* text_6(double a1, double a2, double a3, double a4, double a5, double a6)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6);
}

EXPORT double num_7(double a1, double a2, double a3, double a4, double a5, double a6, double a7)
{
    /* The arguments 1 to 7 answer 140. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7;
}
EXPORT const char* text_7(double a1, double a2, double a3, double a4, double a5, double a6, double a7)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7);
}

EXPORT double num_8(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8)
{
    /* The arguments 1 to 8 answer 204. On 64-bit x86 and ARM Linux this is the largest count of
       doubles passed wholly in registers. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8;
}
EXPORT const char* text_8(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8);
}

EXPORT double num_9(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9)
{
    /* On those platforms a9 is the first argument passed on the stack, so a caller that lays out
       the stack part wrongly shows from here on. The arguments 1 to 9 answer 285. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9;
}
EXPORT const char* text_9(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9);
}

EXPORT double num_10(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10)
{
    /* The arguments 1 to 10 answer 385; with a9 and a10 exchanged it would be 384. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10;
}
EXPORT const char* text_10(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10);
}

EXPORT double num_11(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11)
{
    /* The arguments 1 to 11 answer 506. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11;
}
EXPORT const char* text_11(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11);
}

EXPORT double num_12(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12)
{
    /* The arguments 1 to 12 answer 650. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12;
}
EXPORT const char* text_12(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12);
}

EXPORT double num_13(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13)
{
    /* The arguments 1 to 13 answer 819. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13;
}
EXPORT const char* text_13(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13);
}

EXPORT double num_14(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14)
{
    /* The arguments 1 to 14 answer 1015. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14;
}
EXPORT const char* text_14(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14);
}

EXPORT double num_15(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15)
{
    /* The arguments 1 to 15 answer 1240. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15;
}
EXPORT const char* text_15(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15)
{
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15);
}

EXPORT double num_16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15, double a16)
{
    /* The arguments 1 to 16 answer 1496. */
    return 1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16;
}
EXPORT const char* text_16(double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15, double a16)
{
    /* A sum of 1496 fits the six digits of "%g"; larger or fractional arguments could be rounded
       in the text where num_16 keeps them whole. */
    return TextOf(1 * a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16);
}

/* ---- callbacks and the runner interface ---- */

typedef void (*QueueMapEvent)(int32_t map, int32_t subtype);
/* After the count come that many triples of key, double and text. Being variadic, it converts
   nothing: the number must be written as a double, 1.0 and not 1, and an absent text as a null
   pointer of pointer type. */
typedef int32_t (*CreateMap)(int32_t count, ...);
typedef void (*MapAddDouble)(int32_t map, const char* key, double value);
typedef void (*MapAddString)(int32_t map, const char* key, const char* value);

static QueueMapEvent s_queue;
static CreateMap s_createMap;
static MapAddDouble s_addDouble;
static MapAddString s_addString;
/* Counts the calls, so a test can tell one registration from several. */
static int s_registrations;

/* The four addresses come as plain pointers in this fixed order and are cast to their function
   types here. Nothing checks the order, so it must match the caller's. callback_event needs this
   to have run. */
EXPORT void RegisterCallbacks(void* queue, void* createMap, void* addDouble, void* addString)
{
    s_queue = (QueueMapEvent)queue;
    s_createMap = (CreateMap)createMap;
    s_addDouble = (MapAddDouble)addDouble;
    s_addString = (MapAddString)addString;
    ++s_registrations;
}

EXPORT double callback_registrations(void)
{
    return s_registrations;
}

/* Queues an event of the subtype with a map made through the four callbacks; the map's id. */
EXPORT double callback_event(double subtype, const char* text)
{
    /* The cast makes the variadic argument pointer-sized, whatever NULL is defined as. With a null
       text the entry "made" holds the number 1. */
    const int32_t map = s_createMap(1, "made", 1.0, (const char*)NULL);
    s_addDouble(map, "number", 42.0);
    s_addString(map, "text", text);
    /* Queued last, so the map is complete when the event gets it. */
    s_queue(map, (int32_t)subtype);
    return map;
}

/* 94 pointers of 8 bytes are the 752 bytes that the runner test expects as the table's size. The
   engine's table and this number have to change together. */
enum { SLOTS = 94 };
static void* s_runner[SLOTS];
static unsigned long long s_runnerSize;
static int s_initialisations;

/* Reads a slot as the type named at the place of use. Nothing checks that type against the
   engine's function, so a wrong signature compiles and goes wrong at the call. A slot may also
   hold data: 55 is read as a pointer to an int32_t. */
#define SLOT(index, type) ((type)s_runner[index])

/* void KKExtensionInitialise(const KKRunnerInterface*, unsigned long long), by its C++ name. */
EXPORT void Initialise(void* const* table, unsigned long long size) __asm__("_Z21KKExtensionInitialisePK17KKRunnerInterfacey");
/* The asm label on the declaration gives this C function the C++ symbol that the engine looks up. */
void Initialise(void* const* table, unsigned long long size)
{
    s_runnerSize = size;
    /* Copies the whole table, so it need not outlive this call. The amount is fixed by SLOTS and
       not by size, which is just recorded for runner_size; the table must have at least 94 slots. */
    memcpy(s_runner, table, sizeof s_runner);
    ++s_initialisations;
}

EXPORT double runner_size(void)
{
    return (double)s_runnerSize;
}

EXPORT double runner_initialisations(void)
{
    return s_initialisations;
}

/* How many slots hold an address: 93, slot 31 being the empty one. */
EXPORT double runner_filled(void)
{
    int filled = 0;
    for (int i = 0; i < SLOTS; ++i)
        filled += s_runner[i] != NULL;
    /* A filled slot 31 answers -1, so it cannot make up for another slot that is empty. */
    return s_runner[31] == NULL ? filled : -1;
}

/* Output through slots 0 and 1, with printf formats. */
EXPORT double runner_print(const char* text)
{
    /* The trailing 1 and 2 go through "%d", which shows that variadic arguments arrive as well as
       which slot printed the line. */
    SLOT(0, void (*)(const char*, ...))("debug: %s %d\n", text, 1);
    SLOT(1, void (*)(const char*, ...))("output: %s %d\n", text, 2);
    return 1;
}

/* Memory: slots 4 to 7. */
EXPORT const char* runner_memory(const char* text)
{
    char* copy = SLOT(7, char* (*)(const char*))(text);
    char* block = SLOT(4, void* (*)(int32_t))(4);
    /* Four bytes: the three letters and the end byte that strcat needs. */
    memcpy(block, "abc", 4);
    /* Growing must keep the old contents, and the block may move, so the pointer is replaced. 64
       bytes leave room for 60 characters of copy after "abc" and before the end byte. */
    block = SLOT(5, void* (*)(void*, int32_t))(block, 64);
    strcat(block, copy);
    /* Copied into the static buffer before the block is freed, since the answer must outlive it. */
    snprintf(s_text, sizeof s_text, "%s", block);
    SLOT(6, void (*)(void*))(block);
    /* The string from slot 7 is released by the same slot as the blocks from 4 and 5. */
    SLOT(6, void (*)(void*))(copy);
    return s_text;
}

/* A map of every kind of entry (slots 47 to 50, 72, 73), a list holding a map and an int64 (56 to
 * 58, 66), and the list under "list" (57); the map's id. */
EXPORT double runner_map(void)
{
    /* Two triples: "one" has a null text and becomes the number 1, while "two" has a text, which
       is stored in place of its 0.0. */
    const int32_t map = SLOT(47, int32_t (*)(int32_t, ...))(2, "one", 1.0, (const char*)NULL, "two", 0.0, "2");
    SLOT(48, void (*)(int32_t, const char*, double))(map, "three", 3.0);
    SLOT(49, void (*)(int32_t, const char*, const char*))(map, "four", "4");
    SLOT(50, void (*)(int32_t, const char*, int64_t))(map, "five", 5);
    SLOT(72, void (*)(int32_t, const char*, int))(map, "six", 1);
    /* Written out field by field; kind 0 makes it a number. */
    RValue seven = {.number = 7.0, .flags = 0, .kind = 0};
    SLOT(73, void (*)(int32_t, const char*, const RValue*))(map, "seven", &seven);
    const int32_t list = SLOT(56, int32_t (*)(void))();
    const int32_t inner = SLOT(47, int32_t (*)(int32_t, ...))(1, "inner", 8.0, (const char*)NULL);
    /* Slot 58 adds the id as a nested map, unlike slot 66 below, which adds a plain int64. */
    SLOT(58, void (*)(int32_t, int32_t))(list, inner);
    SLOT(66, void (*)(int32_t, int64_t))(list, 9);
    /* Slot 57 ties the list to the map: the runner test destroys the map and finds the list gone
       too. */
    SLOT(57, void (*)(int32_t, const char*, int32_t))(map, "list", list);
    return map;
}

/* Empties a map and a list (59, 60) and destroys a map (74). */
EXPORT double runner_clear(double map, double list, double destroyed)
{
    /* Ids arrive as doubles like every number argument and are cut back to 32-bit integers. The
       first two structures stay alive and empty; the third is gone after this. */
    SLOT(59, void (*)(int32_t))((int32_t)map);
    SLOT(60, void (*)(int32_t))((int32_t)list);
    SLOT(74, void (*)(int32_t))((int32_t)destroyed);
    return 1;
}

/* Queues an event (45), or with a buffer (46); answers the id the record took (55). */
EXPORT double runner_event(double map, double subtype, double buffer)
{
    /* Slot 55 points at the engine's id counter. It is read before queuing, because the record
       takes the value it has at that moment. */
    const int32_t id = *SLOT(55, int32_t*);
    /* A negative buffer means none. Slot 46 takes the buffer between the map and the subtype. */
    if (buffer < 0)
        SLOT(45, void* (*)(int32_t, int32_t))((int32_t)map, (int32_t)subtype);
    else
        SLOT(46, void* (*)(int32_t, int32_t, int32_t))((int32_t)map, (int32_t)buffer, (int32_t)subtype);
    return id;
}

/* A new grow buffer (53) filled through slot 52 with the text, read back through 51, and through
 * 85 to 87; the text read back, or why not. */
EXPORT const char* runner_buffer(const char* text)
{
    const int32_t buffer = SLOT(53, int32_t (*)(int32_t, int32_t, int32_t))(4, 1, 1);
    /* The length leaves out the end byte, so what is read back is not terminated and has to be
       printed with a precision. */
    const int32_t length = (int32_t)strlen(text);
    /* A negative answer is a failure. Each step that can fail answers its own text, so a failing
       test names the step. */
    if (SLOT(52, int32_t (*)(int32_t, int32_t, const void*, int32_t, int, int))(buffer, 0, text, length, 1, 0) < 0)
        return "copy in failed";
    void* data = NULL;
    int32_t size = -1;
    /* Slot 51 sets data to a block that this function then owns, and size to its length. */
    if (!SLOT(51, _Bool (*)(int32_t, void**, int32_t*))(buffer, &data, &size))
        return "copy out failed";
    /* The second way to the same bytes: the id gives an object through slot 85, and 87 and 86 read
       from that object. */
    void* object = SLOT(85, void* (*)(int32_t))(buffer);
    const char* bytes = SLOT(87, const char* (*)(void*))(object);
    /* "zorvane" gives "zorvane|7|zorvane|0". The first text is bounded by the size the engine
       reported and the second by the length passed in. */
    snprintf(s_text, sizeof s_text, "%.*s|%d|%.*s|%d", (int)size, (const char*)data, (int)size, length, bytes,
             (int)SLOT(86, int32_t (*)(void*))(object));
    /* Freed after the text is formatted, through the engine's own slot and not free(), as the
       engine allocated it. */
    SLOT(6, void (*)(void*))(data);
    return s_text;
}

/* Base64 through slot 65 with the output size given. */
EXPORT const char* runner_base64(const char* text, double outSize)
{
    char out[64];
    /* A size beyond the local array is refused before the slot is called, so the slot is not told
       of more room than there is. Both refusals answer the same text. */
    if (outSize > (double)sizeof out || !SLOT(65, _Bool (*)(const void*, int32_t, char*, int32_t))(
                                            text, (int32_t)strlen(text), out, (int32_t)outSize))
        return "refused";
    snprintf(s_text, sizeof s_text, "%s", out);
    return s_text;
}

/* Files: slots 61 to 64, 67 to 70, 81 to 84 and 88. */
EXPORT const char* runner_files(const char* name)
{
    char bundle[512], save[512];
    /* Slots 62 and 64 write a full path into the buffer and answer whether they could. The paths
       are not used further, just the two answers. */
    const int inBundle = SLOT(62, _Bool (*)(char*, int32_t, const char*))(bundle, sizeof bundle, name);
    const int inSave = SLOT(64, _Bool (*)(char*, int32_t, const char*))(save, sizeof save, name);
    /* Everything is added to the allow lists before the queries below, which would otherwise
       answer 0 for these paths. Slots 67 and 69 take directories, 68 and 70 single files. */
    SLOT(67, void (*)(const char*))("/zv_allowed_read/");
    SLOT(69, void (*)(const char*))("/zv_allowed_write/");
    SLOT(68, void (*)(const char*))("/zv_read_file");
    SLOT(70, void (*)(const char*))("/zv_write_file");
    SLOT(83, void (*)(const char*, int))("/zv_added/", 1);
    /* One digit per question, in the order the runner test lists them. "/zv_other" was not added
       to a list, so its digit shows that the check can say no. The last digit asks slot 84 about
       the directory that slot 88 names. */
    snprintf(s_text, sizeof s_text, "%d%d%d%d%d%d%d%d%d%d", SLOT(61, _Bool (*)(const char*))(name),
             SLOT(63, _Bool (*)(const char*))(name), inBundle, inSave,
             SLOT(81, _Bool (*)(const char*))("/zv_allowed_read/a"), SLOT(81, _Bool (*)(const char*))("/zv_added/b"),
             SLOT(82, _Bool (*)(const char*))("/zv_allowed_write/a"), SLOT(82, _Bool (*)(const char*))("/zv_write_file"),
             SLOT(82, _Bool (*)(const char*))("/zv_other"), SLOT(84, _Bool (*)(const char*))(SLOT(88, const char* (*)(void))()));
    return s_text;
}

/* Time, sleeping and locks: slots 39 to 44. */
EXPORT double runner_time(void)
{
    const int64_t before = SLOT(39, int64_t (*)(void))();
    /* 2000 is in the unit of slot 39's clock, as the last line compares the two directly. */
    SLOT(40, void (*)(int64_t, int))(2000, 1);
    void* mutex = SLOT(41, void* (*)(const char*))("test");
    SLOT(43, void (*)(void*))(mutex);
    SLOT(44, void (*)(void*))(mutex);
    SLOT(42, void (*)(void*))(mutex);
    /* Slot 42 has to accept a null mutex as well; the function answers only if this call returns. */
    SLOT(42, void (*)(void*))(NULL);
    return SLOT(39, int64_t (*)(void))() - before >= 2000;
}

/* Looks a script and a built-in up by name (30, 32): "script index, function found". */
EXPORT const char* runner_names(const char* script, const char* function)
{
    /* Starts at -1, so a lookup that claims success without storing an index still counts as not
       found. */
    int32_t id = -1;
    const int found = SLOT(32, _Bool (*)(const char*, int32_t*))(function, &id);
    snprintf(s_text, sizeof s_text, "%d,%d", (int)SLOT(30, int32_t (*)(const char*))(script), found && id >= 0);
    return s_text;
}

/* HTTP through slots 33 to 35: a GET, a POST and a general request whose events carry a map the
 * library makes; answers whether each started. */
static int32_t HttpProcess(void* record, void* userData, int32_t* asyncLoad)
{
    (void)record;
    *asyncLoad = SLOT(47, int32_t (*)(int32_t, ...))(1, "library", 0.0, (const char*)userData);
    return 62;
}

EXPORT double runner_http(const char* url, const char* method)
{
    typedef int32_t (*Process)(void*, void*, int32_t*);
    /* The last argument is the user data, here a short text. HttpProcess stores it in its map
       under "library", so each of the three events tells which request it came from. */
    const _Bool get = SLOT(33, _Bool (*)(const char*, int32_t, Process, void*, void*))(url, 0, HttpProcess, NULL,
                                                                                      (void*)"get");
    const _Bool post = SLOT(34, _Bool (*)(const char*, const char*, Process, void*, void*))(url, "a=1", HttpProcess,
                                                                                          NULL, (void*)"post");
    const _Bool general = SLOT(35, _Bool (*)(const char*, const char*, const char*, const char*, Process, void*, void*,
                                             int32_t))(url, method, "X-Library: yes\r\n", "body", HttpProcess, NULL,
                                                       (void*)"general", -1);
    /* One bit for each request: all three started gives 7, and 5 would mean that the POST did not
       start. */
    return get + 2 * post + 4 * general;
}

/* A sprite downloaded through slots 36 to 38: a new sprite slot and its request context (2 frames),
 * handed to a GET with the runner's own completion and clean-up; answers the sprite's index. */
EXPORT double runner_sprite_url(const char* url)
{
    typedef int32_t (*Process)(void*, void*, int32_t*);
    int32_t index = -1;
    /* Slot 38 stores the new sprite's index through the first pointer and gives back the context
       that the request needs as its user data. */
    void* context = SLOT(38, void* (*)(int32_t*, int32_t, int32_t, int32_t, uint32_t))(&index, 0, 0, 2, 0);
    /* Slot 36 is called with the finished download and needs its function type here; slot 37 goes
       through as the plain pointer it is stored as. The answer does not wait for the download: the
       index is known already. */
    SLOT(33, _Bool (*)(const char*, int32_t, Process, void*, void*))(url, 0, SLOT(36, Process), s_runner[37],
                                                                      context);
    return index;
}

/* ---- data-structure entry points found by name in the executable ---- */

static const char* const kEntryPoints[] = {
    "CreateEmptyDsMap", "CreateDsStack",      "DsStackPush",        "DsStackPop",      "DsGridGet",
    "DsGridSet",        "DsMapAddRValues",    "DsMapAddDoubleById", "DsMapAddIntById", "DsMapAddInt64ById",
    "DsMapAddPtrById",  "DsMapAddStringById", "DsMapAddRValueById", "DsListAddDouble", "DsListAddInt",
    "DsListAddString",  "DsListSize",         "DsListGetDouble",    "DsListGetString",
};

/* How many of the entry points the executable exports. */
EXPORT double native_found(void)
{
    /* RTLD_DEFAULT searches the running program and the libraries loaded with global scope, so the
       executable must export these names dynamically. All found gives 19. */
    int found = 0;
    for (size_t i = 0; i < sizeof kEntryPoints / sizeof kEntryPoints[0]; ++i)
        found += dlsym(RTLD_DEFAULT, kEntryPoints[i]) != NULL;
    return found;
}

/* Every function below looks its entry points up first and names the one missing, if any. */
static const char* s_missing;

/* Remembers the first name that is not found and goes on, so a function can look up all its
   entries and check once. s_missing is not cleared, so a later native_ function reports the same
   name. */
static void* Entry(const char* name)
{
    void* entry = dlsym(RTLD_DEFAULT, name);
    if (entry == NULL && s_missing == NULL)
        s_missing = name;
    return entry;
}

/* Declares a local function pointer with the entry point's own name, so the calls below read like
   direct ones. The signature is written by hand and must match the executable's. */
#define ENTRY(name, result, args) result(*name) args = (result(*) args)Entry(#name)
/* Must stand after all of a function's ENTRY lines and before the first call through them, as a
   missing entry is a null pointer. It returns a text, so it fits only functions that answer const
   char*, and it takes no semicolon. */
#define CHECK_ENTRIES()                                                                                                \
    if (s_missing != NULL) {                                                                                           \
        snprintf(s_text, sizeof s_text, "missing %s", s_missing);                                                      \
        return s_text;                                                                                                 \
    }

/* Makes a number by hand, with kind 0, for the entry points that take value records. */
static RValue Number(double value)
{
    RValue v = {.number = value, .flags = 0, .kind = 0};
    return v;
}

/* Pushes 5 and 6 onto the stack in one call and pops the 6; pops a new stack, which is empty:
 * "popped 6, empty kind 5, new stack N". */
EXPORT const char* native_stack(double stack)
{
    ENTRY(CreateDsStack, int32_t, (void));
    ENTRY(DsStackPush, void, (int32_t, RValue**));
    ENTRY(DsStackPop, RValue *, (int32_t));
    CHECK_ENTRIES()
    RValue id = Number(stack), five = Number(5), six = Number(6);
    /* The stack's id is itself the first value, so the count of 3 covers the id and two values to
       push. */
    RValue* argv[3] = {&id, &five, &six};
    DsStackPush(3, argv);
    /* 6 was pushed last and comes off first; 5 stays on the caller's stack. The number is copied
       out before the next stack call. */
    const double popped = DsStackPop((int32_t)stack)->number;
    const int32_t made = CreateDsStack();
    /* Popping the new, empty stack still gives a record that can be read, and its kind 5 says
       there was nothing in it. */
    snprintf(s_text, sizeof s_text, "popped %g, empty kind %u, new stack %d", popped, (unsigned)DsStackPop(made)->kind,
             (int)made);
    return s_text;
}

/* Reads cell (0, 0) and stores it plus one in cell (1, 1); the value read. */
EXPORT const char* native_grid(double grid)
{
    ENTRY(DsGridGet, RValue *, (RValue*, int32_t, int32_t, int32_t));
    ENTRY(DsGridSet, void, (int32_t, int32_t, int32_t, const RValue*));
    CHECK_ENTRIES()
    RValue cell = {.number = 0, .flags = 0, .kind = 5};
    /* The value is read through the returned pointer, not from cell. The getter takes a result
       record first and the grid second, while DsGridSet starts with the grid. */
    const double read = DsGridGet(&cell, (int32_t)grid, 0, 0)->number;
    const RValue next = Number(read + 1);
    /* With 4 in cell (0, 0) the answer is "read 4" and cell (1, 1) becomes 5, so the caller can
       check the write on its own side. The grid must be at least 2 by 2. */
    DsGridSet((int32_t)grid, 1, 1, &next);
    snprintf(s_text, sizeof s_text, "read %g", read);
    return s_text;
}

/* Appends 1.5, 7 and "eight", then reads the list back: "size, first entry, last entry". */
EXPORT const char* native_list(double list)
{
    ENTRY(DsListAddDouble, void, (int32_t, double));
    ENTRY(DsListAddInt, void, (int32_t, int32_t));
    ENTRY(DsListAddString, void, (int32_t, const char*));
    ENTRY(DsListSize, int32_t, (int32_t));
    ENTRY(DsListGetDouble, double, (int32_t, int32_t));
    ENTRY(DsListGetString, const char*, (int32_t, int32_t));
    CHECK_ENTRIES()
    const int32_t id = (int32_t)list;
    /* The three are appended behind whatever the list holds. With an empty list the size is 3 and
       the first entry is 1.5. */
    DsListAddDouble(id, 1.5);
    DsListAddInt(id, 7);
    DsListAddString(id, "eight");
    const int32_t size = DsListSize(id);
    /* Reading the last index shows that "eight" went to the end. A null answer is replaced below,
       since "%s" must not be given one. */
    const char* last = DsListGetString(id, size - 1);
    /* The last field asks for entry 0 as text, which tells whether a number entry yields a string
       or null. */
    snprintf(s_text, sizeof s_text, "size %d, first %g, last %s, first as text %s", (int)size, DsListGetDouble(id, 0),
             last != NULL ? last : "(none)", DsListGetString(id, 0) != NULL ? "given" : "(none)");
    return s_text;
}

/* Adds one key of each kind to the map (a present key is left as it is) and makes a new empty
 * map: "pair added A, again B, new map N". */
EXPORT const char* native_map(double map)
{
    ENTRY(CreateEmptyDsMap, int32_t, (void));
    ENTRY(DsMapAddRValues, _Bool, (int32_t, const RValue*, const RValue*));
    ENTRY(DsMapAddDoubleById, void, (int32_t, const char*, double));
    ENTRY(DsMapAddIntById, void, (int32_t, const char*, int32_t));
    ENTRY(DsMapAddInt64ById, void, (int32_t, const char*, int64_t));
    ENTRY(DsMapAddPtrById, void, (int32_t, const char*, void*));
    ENTRY(DsMapAddStringById, void, (int32_t, const char*, const char*));
    ENTRY(DsMapAddRValueById, void, (int32_t, const char*, const RValue*));
    CHECK_ENTRIES()
    const int32_t id = (int32_t)map;
    DsMapAddDoubleById(id, "double", 2.5);
    DsMapAddIntById(id, "int", 3);
    /* 2 to the power 40 does not fit in 32 bits, so a value cut short on the way would show. */
    DsMapAddInt64ById(id, "int64", (int64_t)1 << 40);
    DsMapAddPtrById(id, "ptr", &s_text);
    DsMapAddStringById(id, "string", "text");
    /* Tests a key that is already there: it has an effect to check only if the caller's map came
       with "kept" in it. */
    DsMapAddStringById(id, "kept", "replaced");
    const RValue nine = Number(9);
    DsMapAddRValueById(id, "value", &nine);
    const RValue key = Number(10), value = Number(100);
    const int added = DsMapAddRValues(id, &key, &value);
    /* The same key 10 with another value, 9 instead of 100, so both the answer and the stored
       value tell how a repeated key is treated. */
    const int again = DsMapAddRValues(id, &key, &nine);
    snprintf(s_text, sizeof s_text, "pair added %d, again %d, new map %d", added, again, (int)CreateEmptyDsMap());
    return s_text;
}

/* ---- functions of the built-in calling convention, by their C++ names ---- */

typedef void Builtin(RValue* result, void* self, void* other, int32_t argc, RValue* args);

/* The arguments as the getters read them (8 to 16), and as the conversions see them (17 to 22,
 * 26, 71), in an array of numbers (29); the last argument's kind name is printed (0). */
EXPORT Builtin builtin_getters __asm__("_Z15builtin_gettersR6RValueP9CInstanceS2_iPS_");
/* Exported under the C++ name of a function that takes its result by reference, which is passed as
   a pointer. It expects three arguments: a bool, a number and a text. The getters take the
   argument array and an index, the conversions a pointer to one value. */
void builtin_getters(RValue* result, void* self, void* other, int32_t argc, RValue* args)
{
    (void)self;
    (void)other;
    double values[16];
    values[0] = SLOT(8, _Bool (*)(RValue*, int))(args, 0);
    values[1] = SLOT(9, float (*)(RValue*, int))(args, 1);
    values[2] = SLOT(10, double (*)(RValue*, int))(args, 1);
    values[3] = SLOT(11, int32_t (*)(RValue*, int))(args, 1);
    values[4] = SLOT(12, uint32_t (*)(RValue*, int))(args, 1);
    values[5] = (double)SLOT(13, int64_t (*)(RValue*, int))(args, 1);
    /* The text getter answers a C string, which is turned into a number so that it fits the array:
       "12.5" gives 12.5. */
    values[6] = strtod(SLOT(16, const char* (*)(RValue*, int))(args, 2), NULL);
    values[7] = SLOT(17, _Bool (*)(RValue*))(&args[0]);
    values[8] = SLOT(18, double (*)(RValue*))(&args[1]);
    values[9] = (double)SLOT(20, int64_t (*)(RValue*))(&args[1]);
    values[10] = SLOT(21, int32_t (*)(RValue*))(&args[1]);
    values[11] = SLOT(22, uint32_t (*)(RValue*))(&args[2]) != 0;
    values[12] = SLOT(26, uint32_t (*)(RValue*))(&args[2]);
    /* Only whether the answer is zero is stored, and likewise for the pointer of slot 19 below,
       since the exact values are not ones a test could expect. */
    values[13] = argc;
    values[14] = (double)SLOT(15, int64_t (*)(RValue*, int))(args, 1);
    values[15] = SLOT(19, void* (*)(RValue*))(&args[1]) != NULL;
    /* argc - 1 is the last argument, the text in the runner test, which therefore looks for "kind
       string". */
    SLOT(0, void (*)(const char*, ...))("kind %s\n", SLOT(71, const char* (*)(RValue*))(&args[argc - 1]));
    /* Slot 29 turns the 16 doubles into an array in the result, so the local array is no longer
       needed afterwards. */
    SLOT(29, void (*)(RValue*, int32_t, const double*))(result, 16, values);
}

/* A struct of every kind of property (75 to 80, 89, 90), its keys counted (92), one member read
 * back (91), and when given, a copy of the first argument (25) and the second checked as a struct
 * (93). */
EXPORT Builtin builtin_struct __asm__("_Z14builtin_structR6RValueP9CInstanceS2_iPS_");
/* Builds the struct directly in the result, so it belongs to whoever called. The order matters:
   the keys are counted before the properties that report on them are added. */
void builtin_struct(RValue* result, void* self, void* other, int32_t argc, RValue* args)
{
    (void)self;
    (void)other;
    /* Makes the result a struct; the property setters below rely on it. */
    SLOT(75, void (*)(RValue*))(result);
    SLOT(76, void (*)(RValue*, const char*, int))(result, "flag", 1);
    SLOT(77, void (*)(RValue*, const char*, double))(result, "real", 2.5);
    SLOT(78, void (*)(RValue*, const char*, int32_t))(result, "int", 3);
    SLOT(89, void (*)(RValue*, const char*, int32_t))(result, "int_again", 4);
    SLOT(90, void (*)(RValue*, const char*, int64_t))(result, "int64", 5);
    SLOT(80, void (*)(RValue*, const char*, const char*))(result, "text", "six");
    if (argc >= 1) {
        /* Kind 5, so the copy starts out holding nothing. */
        RValue copy = {.number = 0, .flags = 0, .kind = 5};
        SLOT(25, void (*)(RValue*, const RValue*))(&copy, &args[0]);
        SLOT(79, void (*)(RValue*, const char*, const RValue*))(result, "copied", &copy);
        /* The local copy is released after it was added; the runner test still reads "copied
           text", so the property does not depend on it. */
        SLOT(27, void (*)(RValue*))(&copy);
    }
    const char* names[2];
    /* Goes in as the room in names and comes back as the number of names stored, which may be less
       than the total that slot 92 answers. */
    int32_t count = 2;
    const int32_t total = SLOT(92, int32_t (*)(RValue*, const char**, int32_t*))(result, names, &count);
    RValue* member = SLOT(91, RValue* (*)(RValue*, const char*))(result, "real");
    /* Packs both numbers into one: 7 properties and 2 stored names give 72, and without arguments
       "copied" is missing and it is 62. */
    SLOT(77, void (*)(RValue*, const char*, double))(result, "keys", total * 10 + count);
    /* -1 stands for a member that was not found; found, it is the 2.5 set above. */
    SLOT(77, void (*)(RValue*, const char*, double))(result, "member", member != NULL ? member->number : -1);
    if (argc >= 2) {
        RValue* given = SLOT(93, RValue* (*)(RValue*, int32_t))(args, 1);
        /* Stores 1 if slot 93 accepted the second argument as a struct and 0 if it gave null. */
        SLOT(77, void (*)(RValue*, const char*, double))(result, "given", given != NULL);
    }
}

/* Raises a run-time error through slot 3. */
EXPORT Builtin builtin_error __asm__("_Z13builtin_errorR6RValueP9CInstanceS2_iPS_");
void builtin_error(RValue* result, void* self, void* other, int32_t argc, RValue* args)
{
    (void)result;
    (void)self;
    (void)other;
    (void)argc;
    (void)args;
    /* The 7 goes through the format, so the runner test expects "native error 7" and not the bare
       format text. */
    SLOT(3, void (*)(const char*, ...))("native error %d", 7);
}

/* The ini's pre-graphics function, called before the window exists: the runner interface is not
 * there yet, so it writes to standard output itself. */
EXPORT void PreGraphicsInitialisation(const char* argument)
{
    printf("pre-graphics initialisation: %s\n", argument);
    /* Standard output is usually buffered when it is not a terminal; flushing puts this line out
       before anything the program prints later by other means. */
    fflush(stdout);
}

/* ---- initialisation and finalisation ---- */

static char s_log[256];

/* Appends to the shared log. The bound is the room left less one for the end byte, so a full log
   drops the rest instead of overrunning its 256 bytes. */
static void Log(const char* what)
{
    strncat(s_log, what, sizeof s_log - strlen(s_log) - 1);
}

EXPORT double init_first(void)
{
    /* Each initialiser adds its name and a semicolon, so the log shows which ran and in what
       order: "init_first;init_second;" when both ran as named. */
    Log("init_first;");
    return 0;
}

EXPORT double init_second(void)
{
    Log("init_second;");
    return 0;
}

EXPORT double final_first(void)
{
    /* Prints the log with its own name added instead of logging it. Output goes through slot 0, so
       the interface must have been handed over. After both initialisers the line is "finalised:
       init_first;init_second;final_first". */
    SLOT(0, void (*)(const char*, ...))("finalised: %sfinal_first\n", s_log);
    return 0;
}

EXPORT const char* call_log(void)
{
    /* Hands out the log itself, not a copy, so later entries show through the same pointer. */
    return s_log;
}
