/* The add-in that comes with Tunvale: "Transpose frets". Built for wasm32 with no C library: it
 * imports nothing and exports its memory, ortle_alloc and ortle_run.
 *
 * ortle_run reads the request's "params" ("frets", "keepTechniques"), "track" ("index") and
 * "notes" in one pass, moves every fretted note by the shift on its own string, and answers
 *   {"edits":[...],"message":"..."}
 * where a note whose new fret would leave 0..24 stays and is counted in the message. A request
 * it cannot read gets {"error":"bad request: <what is wrong>"}. */

typedef unsigned char u8;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef long long i64;

/* Only the address of this symbol means anything: the linker places it where the heap may begin,
   and the byte itself is never read. */
extern u8 __heap_base;

/* 0 until the first reserve, then the end of the last block handed out. It only moves up and
   nothing is freed, so a request placed through ortle_alloc stays intact while ortle_run reserves
   more. */
static u32 heap_top;

/* n fresh bytes from the top of the heap, growing the memory when needed; 0 when it cannot grow. */
static u8* reserve(u32 n) {
    if (heap_top == 0) heap_top = (u32)&__heap_base;
    /* Rounds up to a multiple of 8 so that the 64-bit fields of Fretted are aligned: 1001 becomes
       1008, and 1008 stays. */
    u32 start = (heap_top + 7u) & ~7u;
    /* Near the top of the address space the rounding can wrap to a small number, and start + n
       could wrap as well. Both are refused before end is computed. */
    if (start < heap_top || n > 0xFFFFFFFFu - start) return 0;
    u32 end = start + n;
    u32 have = (u32)__builtin_wasm_memory_size(0) * 65536u;
    if (end > have) {
        /* The shortfall in whole 64 KiB pages, rounded up: end 70000 with have 65536 gives (4464 +
           65535) / 65536 = 1. */
        u32 pages = (end - have + 65535u) / 65536u;
        if (__builtin_wasm_memory_grow(0, pages) == (unsigned long)-1) return 0;
    }
    /* Moved only once the memory is there, so a refused growth leaves the heap as it was. */
    heap_top = end;
    return (u8*)start;
}

__attribute__((export_name("ortle_alloc"))) u32 ortle_alloc(int n) {
    /* 0 means failure, so an empty request gets 1 instead. No byte is reserved behind that
       address. */
    if (n < 1) return 1;
    return (u32)reserve((u32)n);
}

/* ---- the answer, built in a buffer that doubles as it fills */

static u8* out;
static u32 out_len, out_cap;
/* Stays set after one failed growth and turns every later put into a no-op, so writers need not
   check anything; locator reports it at the end. */
static int out_failed;

/* Appends n bytes. When they don't fit, the capacity doubles from 4096 until they do and the old
   content is copied over; the old block is simply left behind, as reserve has no counterpart that
   frees. */
static void put(const char* s, u32 n) {
    if (out_failed) return;
    if (out_len + n > out_cap) {
        u32 cap = out_cap ? out_cap : 4096u;
        while (cap < out_len + n) cap *= 2u;
        u8* grown = reserve(cap);
        if (!grown) {
            out_failed = 1;
            return;
        }
        for (u32 i = 0; i < out_len; ++i) grown[i] = out[i];
        /* out and out_cap change only after the copy, so a failed reserve leaves the text written
           so far in place. */
        out = grown;
        out_cap = cap;
    }
    for (u32 i = 0; i < n; ++i) out[out_len + i] = (u8)s[i];
    out_len += n;
}

static void puts_(const char* s) {
    u32 n = 0;
    while (s[n]) ++n;
    put(s, n);
}

static void put_u64(u64 v) {
    char digits[24];
    int n = 0;
    /* The digits come out lowest first (305 gives 5, 0, 3) and are reversed below. The test is at
       the end so that 0 still writes one digit; the largest u64 has 20 digits, which fits in 24. */
    do {
        digits[n++] = (char)('0' + (int)(v % 10u));
        v /= 10u;
    } while (v);
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    put(text, (u32)n);
}

static void put_i64(i64 v) {
    if (v < 0) {
        put("-", 1);
        /* Negated as unsigned, because the lowest i64 has no positive counterpart in i64. */
        put_u64((u64)0 - (u64)v);
    } else {
        put_u64((u64)v);
    }
}

/* A JSON string's content, escaped. */
static void put_escaped(const char* s, u32 n) {
    static const char hex[] = "0123456789abcdef";
    for (u32 i = 0; i < n; ++i) {
        u8 c = (u8)s[i];
        if (c == '"' || c == '\\') {
            char e[2] = {'\\', (char)c};
            put(e, 2);
        } else if (c < 0x20) {
            char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            put(e, 6);
        } else {
            put((const char*)&s[i], 1);
        }
    }
}

/* ---- reading the request */

typedef struct {
    const u8* s;
    /* n is the length and i the next unread byte; every access to s checks against n first, as the
       request has no terminating zero. */
    u32 n, i;
    const char* error; /* the first fault found, or 0 */
    u32 error_at;
} Reader;

/* Records a fault at the current position and returns 0, so a reader can fail with "return
   fail(...)". Only the first fault is kept, and callers further out just pass the 0 on. Each
   reader that returns 0 must have come through here, because bad_request uses error without a null
   test. */
static int fail(Reader* r, const char* what) {
    if (!r->error) {
        r->error = what;
        r->error_at = r->i;
    }
    return 0;
}

static void skip_ws(Reader* r) {
    while (r->i < r->n && (r->s[r->i] == ' ' || r->s[r->i] == '\t' || r->s[r->i] == '\n' || r->s[r->i] == '\r'))
        ++r->i;
}

/* Consumes c if it is the next byte after white space. When it isn't, only the white space is
   gone, so callers can try one character after another. */
static int eat(Reader* r, u8 c) {
    skip_ws(r);
    if (r->i < r->n && r->s[r->i] == c) {
        ++r->i;
        return 1;
    }
    return 0;
}

static int peek(Reader* r) {
    skip_ws(r);
    /* -1 at the end of input matches no character, so callers need no separate test for it. */
    return r->i < r->n ? r->s[r->i] : -1;
}

/* A string: its raw content (escapes left as written) in *at / *len. */
static int read_string(Reader* r, u32* at, u32* len) {
    if (!eat(r, '"')) return fail(r, "expected a string");
    u32 start = r->i;
    while (r->i < r->n && r->s[r->i] != '"') {
        if (r->s[r->i] < 0x20) return fail(r, "control character in a string");
        /* Steps over the byte after a backslash, so an escaped quote doesn't end the string. A
           backslash as the very last byte leaves i at n and is reported as unterminated. */
        if (r->s[r->i] == '\\') {
            ++r->i;
            if (r->i >= r->n) break;
        }
        ++r->i;
    }
    if (r->i >= r->n) return fail(r, "unterminated string");
    *at = start;
    *len = r->i - start;
    ++r->i;
    return 1;
}

static int is_digit(int c) { return c >= '0' && c <= '9'; }

/* A number; *whole says whether it was written as an integer, *value holds it then (saturated). */
static int read_number(Reader* r, int* whole, i64* value) {
    skip_ws(r);
    u32 start = r->i;
    int negative = 0;
    if (r->i < r->n && r->s[r->i] == '-') {
        negative = 1;
        ++r->i;
    }
    if (r->i >= r->n || !is_digit(r->s[r->i])) return fail(r, "expected a number");
    u64 magnitude = 0;
    int saturated = 0;
    /* A leading 0 stands alone: in "05" the 0 is the number, and the 5 is left for the caller,
       which then fails to find its comma or closing bracket. */
    if (r->s[r->i] == '0') {
        ++r->i;
    } else {
        while (r->i < r->n && is_digit(r->s[r->i])) {
            u64 d = (u64)(r->s[r->i] - '0');
            /* Tests magnitude * 10 + d against the largest i64 without computing it. Once it is
               exceeded the remaining digits are still consumed, so the reader ends up after the
               number. */
            if (magnitude > (0x7FFFFFFFFFFFFFFFull - d) / 10u) saturated = 1;
            else magnitude = magnitude * 10u + d;
            ++r->i;
        }
    }
    *whole = 1;
    if (r->i < r->n && r->s[r->i] == '.') {
        *whole = 0;
        ++r->i;
        if (r->i >= r->n || !is_digit(r->s[r->i])) return fail(r, "expected a digit after the point");
        while (r->i < r->n && is_digit(r->s[r->i])) ++r->i;
    }
    /* An exponent makes the number count as not whole even when its value is: "1e1" leaves *whole
       at 0, and *value then holds just the 1. */
    if (r->i < r->n && (r->s[r->i] == 'e' || r->s[r->i] == 'E')) {
        *whole = 0;
        ++r->i;
        if (r->i < r->n && (r->s[r->i] == '+' || r->s[r->i] == '-')) ++r->i;
        if (r->i >= r->n || !is_digit(r->s[r->i])) return fail(r, "expected a digit in the exponent");
        while (r->i < r->n && is_digit(r->s[r->i])) ++r->i;
    }
    if (saturated) magnitude = 0x7FFFFFFFFFFFFFFFull;
    *value = negative ? -(i64)magnitude : (i64)magnitude;
    (void)start;
    return 1;
}

/* Matches word byte by byte and moves on only if all of it is there. What follows isn't looked at
   here; after "truex" the caller trips over the x. */
static int literal(Reader* r, const char* word) {
    skip_ws(r);
    u32 k = 0;
    while (word[k]) {
        if (r->i + k >= r->n || r->s[r->i + k] != (u8)word[k]) return fail(r, "expected a value");
        ++k;
    }
    r->i += k;
    return 1;
}

static int skip_value(Reader* r, int depth);

static int skip_object(Reader* r, int depth) {
    if (!eat(r, '{')) return fail(r, "expected an object");
    if (eat(r, '}')) return 1;
    for (;;) {
        u32 at, len;
        if (!read_string(r, &at, &len)) return 0;
        if (!eat(r, ':')) return fail(r, "expected a colon");
        if (!skip_value(r, depth + 1)) return 0;
        if (eat(r, ',')) continue;
        if (eat(r, '}')) return 1;
        return fail(r, "expected a comma or the end of an object");
    }
}

static int skip_value(Reader* r, int depth) {
    /* skip_value and skip_object call each other once per level, so this bounds the stack that a
       nested value can use. Members start at depth 1, so 128 levels pass and the next one fails. */
    if (depth > 128) return fail(r, "nested too deeply");
    int c = peek(r);
    if (c == '{') return skip_object(r, depth);
    if (c == '[') {
        ++r->i;
        if (eat(r, ']')) return 1;
        for (;;) {
            if (!skip_value(r, depth + 1)) return 0;
            if (eat(r, ',')) continue;
            if (eat(r, ']')) return 1;
            return fail(r, "expected a comma or the end of an array");
        }
    }
    if (c == '"') {
        u32 at, len;
        return read_string(r, &at, &len);
    }
    if (c == 't') return literal(r, "true");
    if (c == 'f') return literal(r, "false");
    if (c == 'n') return literal(r, "null");
    int whole;
    i64 v;
    /* Anything that starts no other kind of value lands here, so a stray letter or the end of
       input is reported as "expected a number". */
    return read_number(r, &whole, &v);
}

/* Compares a key as it was written in the request, so one spelled with escapes matches nothing.
   The final length test keeps "frets" from passing as "fret". */
static int key_is(Reader* r, u32 at, u32 len, const char* name) {
    u32 k = 0;
    while (name[k]) {
        if (k >= len || r->s[at + k] != (u8)name[k]) return 0;
        ++k;
    }
    return k == len;
}

/* Reads an object's members one by one: calls `member` with each key; it reads the value. */
typedef int (*MemberFn)(Reader* r, u32 at, u32 len, void* ctx);

static int read_object(Reader* r, MemberFn member, void* ctx) {
    if (!eat(r, '{')) return fail(r, "expected an object");
    if (eat(r, '}')) return 1;
    for (;;) {
        u32 at, len;
        if (!read_string(r, &at, &len)) return 0;
        if (!eat(r, ':')) return fail(r, "expected a colon");
        /* The member function must consume exactly one value, since a comma or the closing brace
           is expected right after it. A key that occurs twice is handed over twice. */
        if (!member(r, at, len, ctx)) return 0;
        if (eat(r, ',')) continue;
        if (eat(r, '}')) return 1;
        return fail(r, "expected a comma or the end of an object");
    }
}

/* ---- the request's parts */

typedef struct {
    /* Frets to add, negative to move down; 12 when "frets" is missing, isn't a number or isn't
       written as a whole one. */
    i64 shift;
    int drop_techniques;
} Params;

static int param_member(Reader* r, u32 at, u32 len, void* ctx) {
    Params* p = (Params*)ctx;
    if (key_is(r, at, len, "frets")) {
        int c = peek(r);
        if (c == '-' || is_digit(c)) {
            int whole;
            i64 v;
            if (!read_number(r, &whole, &v)) return 0;
            /* Both 1.5 and 1e1 give 12 here, as neither is written as an integer. */
            p->shift = whole ? v : 12;
            return 1;
        }
        p->shift = 12;
        return skip_value(r, 1);
    }
    if (key_is(r, at, len, "keepTechniques")) {
        /* Only a literal false drops the techniques; any other value is skipped and keeps them. */
        if (peek(r) == 'f') {
            if (!literal(r, "false")) return 0;
            p->drop_techniques = 1;
            return 1;
        }
        p->drop_techniques = 0;
        return skip_value(r, 1);
    }
    return skip_value(r, 1);
}

static int read_unsigned(Reader* r, u64* out_value) {
    int whole;
    i64 v;
    if (!read_number(r, &whole, &v)) return 0;
    if (!whole || v < 0) return fail(r, "expected a whole number of 0 or more");
    *out_value = (u64)v;
    return 1;
}

typedef struct {
    u64 index;
    /* Tells a missing index from index 0; ortle_run refuses a request without one. */
    int has_index;
} Track;

static int track_member(Reader* r, u32 at, u32 len, void* ctx) {
    Track* t = (Track*)ctx;
    if (key_is(r, at, len, "index")) {
        t->has_index = 1;
        return read_unsigned(r, &t->index);
    }
    return skip_value(r, 1);
}

typedef struct {
    u64 space, string;
    i64 fret;
    int has_space, has_string, has_fret, muted, has_technique;
} Note;

static int note_member(Reader* r, u32 at, u32 len, void* ctx) {
    Note* n = (Note*)ctx;
    if (key_is(r, at, len, "space")) {
        n->has_space = 1;
        return read_unsigned(r, &n->space);
    }
    if (key_is(r, at, len, "string")) {
        n->has_string = 1;
        return read_unsigned(r, &n->string);
    }
    if (key_is(r, at, len, "fret")) {
        /* A null fret is accepted but leaves has_fret alone, so such a note is checked for its
           space and string and then not kept. */
        if (peek(r) == 'n') return literal(r, "null");
        int whole;
        if (!read_number(r, &whole, &n->fret)) return 0;
        if (!whole) return fail(r, "expected a whole fret number");
        n->has_fret = 1;
        return 1;
    }
    if (key_is(r, at, len, "muted")) {
        int c = peek(r);
        if (c == 't') {
            n->muted = 1;
            return literal(r, "true");
        }
        if (c == 'f') {
            n->muted = 0;
            return literal(r, "false");
        }
        return fail(r, "expected true or false");
    }
    if (key_is(r, at, len, "technique")) {
        if (peek(r) == 'n') {
            n->has_technique = 0;
            return literal(r, "null");
        }
        u32 sat, slen;
        if (!read_string(r, &sat, &slen)) return 0;
        n->has_technique = 1;
        return 1;
    }
    return skip_value(r, 1);
}

/* The notes that have a fret, kept as they are read: the answer needs the params and the track,
 * which come after "notes" in the request's key order. */
typedef struct {
    u64 space, string;
    i64 fret;
    int has_technique;
} Fretted;

static Fretted* fretted;
static u32 fretted_count, fretted_cap;

/* Appends one note to an array that doubles from 1024 entries. The limit is tested before
   multiplying, so the byte count passed to reserve cannot wrap. */
static int keep_fretted(Reader* r, const Note* n) {
    if (fretted_count == fretted_cap) {
        u32 cap = fretted_cap ? fretted_cap * 2u : 1024u;
        if (cap > 0x7FFFFFFFu / (u32)sizeof(Fretted)) return fail(r, "too many notes");
        Fretted* grown = (Fretted*)reserve(cap * (u32)sizeof(Fretted));
        if (!grown) return fail(r, "too many notes");
        for (u32 i = 0; i < fretted_count; ++i) grown[i] = fretted[i];
        fretted = grown;
        fretted_cap = cap;
    }
    Fretted* f = &fretted[fretted_count++];
    f->space = n->space;
    f->string = n->string;
    f->fret = n->fret;
    f->has_technique = n->has_technique;
    return 1;
}

static int read_notes(Reader* r) {
    if (!eat(r, '[')) return fail(r, "expected the notes as an array");
    if (eat(r, ']')) return 1;
    for (;;) {
        /* Cleared for each note, as note_member sets only the fields whose keys occur. */
        Note n;
        n.space = n.string = 0;
        n.fret = 0;
        n.has_space = n.has_string = n.has_fret = n.muted = n.has_technique = 0;
        if (!read_object(r, note_member, &n)) return 0;
        if (!n.has_space || !n.has_string) return fail(r, "a note without its space or string");
        if (n.has_fret && !n.muted && !keep_fretted(r, &n)) return 0;
        if (eat(r, ',')) continue;
        if (eat(r, ']')) return 1;
        return fail(r, "expected a comma or the end of the notes");
    }
}

typedef struct {
    Params params;
    Track track;
} Request;

static int request_member(Reader* r, u32 at, u32 len, void* ctx) {
    Request* q = (Request*)ctx;
    if (key_is(r, at, len, "params")) return read_object(r, param_member, &q->params);
    if (key_is(r, at, len, "track")) return read_object(r, track_member, &q->track);
    if (key_is(r, at, len, "notes")) return read_notes(r);
    return skip_value(r, 1);
}

static void put_edit_head(const char* op, u64 track, const Fretted* n) {
    puts_("{\"op\":\"");
    puts_(op);
    puts_("\",\"track\":");
    put_u64(track);
    puts_(",\"space\":");
    put_u64(n->space);
    puts_(",\"string\":");
    put_u64(n->string);
}

/* Writes the edits for the notes that can move and returns how many can't. With a shift of 12,
   fret 3 becomes 15, while fret 15 would become 27 and is counted instead. */
static u64 answer_notes(const Request* q) {
    u64 stayed = 0;
    int first = 1;
    for (u32 k = 0; k < fretted_count; ++k) {
        const Fretted* n = &fretted[k];
        i64 moved = n->fret + q->params.shift;
        int overflow = (q->params.shift > 0 && moved < n->fret) || (q->params.shift < 0 && moved > n->fret);
        if (!overflow && moved >= 0 && moved <= 24) {
            if (!first) puts_(",");
            first = 0;
            put_edit_head("setNote", q->track.index, n);
            puts_(",\"value\":{\"fret\":");
            put_i64(moved);
            puts_("}}");
            /* Reached only for a note that moved; one that stays keeps its technique too. */
            if (q->params.drop_techniques && n->has_technique) {
                puts_(",");
                put_edit_head("setTechnique", q->track.index, n);
                puts_(",\"technique\":null}");
            }
        } else {
            ++stayed;
        }
    }
    return stayed;
}

static u64 locator(void) {
    if (out_failed) return 0;
    /* The address goes in the upper 32 bits and the length in the lower 32; the host splits it the
       same way. 0 says that the answer couldn't be built. */
    return ((u64)(u32)out << 32) | (u64)out_len;
}

static u64 bad_request(const Reader* r) {
    /* Starts the answer over, so nothing written earlier can end up in front of the error object. */
    out_len = 0;
    out_failed = 0;
    puts_("{\"error\":\"bad request: ");
    u32 n = 0;
    while (r->error[n]) ++n;
    put_escaped(r->error, n);
    puts_(" at byte ");
    put_u64(r->error_at);
    puts_("\"}");
    return locator();
}

__attribute__((export_name("ortle_run"))) u64 ortle_run(u32 at, u32 len) {
    /* The globals outlive a call, so each run starts by forgetting the last one's buffers.
       heap_top is left out on purpose: resetting it would let reserve hand out the bytes the
       request lies in. */
    out = 0;
    out_len = out_cap = 0;
    out_failed = 0;
    fretted = 0;
    fretted_count = fretted_cap = 0;
    Reader r = {(const u8*)at, len, 0, 0, 0};
    /* The values for absent keys: 12 frets up, techniques kept, no track index yet. */
    Request q = {{12, 0}, {0, 0}};
    if (!read_object(&r, request_member, &q)) return bad_request(&r);
    skip_ws(&r);
    if (r.i != r.n) {
        fail(&r, "trailing characters");
        return bad_request(&r);
    }
    if (!q.track.has_index) {
        r.i = r.n;
        fail(&r, "the track has no index");
        return bad_request(&r);
    }
    /* Room for every edit at once, so the answer is written without growing. */
    u32 room = fretted_count < 0x7FFFFFFFu / 200u ? fretted_count * 200u + 128u : 0x7FFFFFFFu;
    /* 200 bytes hold the 130 fixed bytes of a note's two edits and leave 70 for their seven
       numbers. If this block is refused, out_cap stays 0 and the first put starts again with 4096
       bytes. */
    out = reserve(room);
    if (out) out_cap = room;
    puts_("{\"edits\":[");
    u64 stayed = answer_notes(&q);
    puts_("],\"message\":\"");
    if (stayed) {
        put_u64(stayed);
        puts_(" note(s) stayed: they'd go past the neck.");
    }
    puts_("\"}");
    return locator();
}
