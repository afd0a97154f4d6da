// interface.mjs -- reads web/module.d.ts, in its restricted style, and checks
// values against what it declares.
//
// The style: `//` and `/* */` comments, and declarations of three kinds:
//
//   export type Name = T | U | ...;          a union of types
//   export interface Name { ... }            keys `key: T;`, optional keys
//                                            `key?: T;` and calls
//                                            `name(a: T, b: U): V;`
//   export default function name(): Promise<Name>;   the module's factory
//
// A type is number, boolean, string, Uint8Array, a string literal ('a'),
// a declared name, or any of these followed by [] (an array of it). Anything
// else is refused, so that the file can't say more than is checked.

const PRIMITIVES = new Set(['number', 'boolean', 'string', 'Uint8Array']);

function tokens(text) {
  const out = [];
  const pattern = /\s+|\/\/[^\n]*|\/\*[\s\S]*?\*\/|([A-Za-z_$][\w$]*)|'([^'\\\n]*)'|([{}()[\]:;?|,=<>])|(.)/gy;
  let match;
  while ((match = pattern.exec(text)) !== null) {
    if (match[1] !== undefined) out.push({ word: match[1] });
    else if (match[2] !== undefined) out.push({ literal: match[2] });
    else if (match[3] !== undefined) out.push({ mark: match[3] });
    else if (match[4] !== undefined) throw new Error(`module.d.ts: unexpected '${match[4]}' at ${match.index}`);
  }
  return out;
}

// The declarations of a .d.ts in the restricted style: { types, factory }.
// types maps each declared name to { kind: 'union', of } or
// { kind: 'interface', keys, calls }; factory is { name, returns }.
export function readDeclarations(text) {
  const list = tokens(text);
  let at = 0;
  const describe = (t) => (t === undefined ? 'the end' : t.word ?? t.mark ?? `'${t.literal}'`);
  const fail = (what) => {
    throw new Error(`module.d.ts: expected ${what}, found ${describe(list[at])} (token ${at})`);
  };
  const word = (expected) => {
    const t = list[at];
    if (!t?.word || (expected && t.word !== expected)) fail(expected ?? 'a name');
    at += 1;
    return t.word;
  };
  const mark = (expected) => {
    if (list[at]?.mark !== expected) fail(`'${expected}'`);
    at += 1;
  };
  const isMark = (m) => list[at]?.mark === m;

  const single = () => {
    const t = list[at];
    let type;
    if (t?.literal !== undefined) type = { kind: 'literal', value: t.literal };
    else if (t?.word) type = PRIMITIVES.has(t.word) ? { kind: 'primitive', name: t.word } : { kind: 'name', name: t.word };
    else fail('a type');
    at += 1;
    while (isMark('[')) {
      mark('[');
      mark(']');
      type = { kind: 'array', of: type };
    }
    return type;
  };
  const type = () => {
    if (isMark('|')) mark('|');
    const of = [single()];
    while (isMark('|')) {
      mark('|');
      of.push(single());
    }
    return of.length === 1 ? of[0] : { kind: 'union', of };
  };

  const types = new Map();
  let factory = null;
  const declare = (name, declaration) => {
    if (types.has(name) || PRIMITIVES.has(name)) throw new Error(`module.d.ts: ${name} is declared twice`);
    types.set(name, declaration);
  };
  while (at < list.length) {
    word('export');
    if (list[at]?.word === 'type') {
      word('type');
      const name = word();
      mark('=');
      const t = type();
      mark(';');
      declare(name, t.kind === 'union' ? t : { kind: 'union', of: [t] });
    } else if (list[at]?.word === 'interface') {
      word('interface');
      const name = word();
      const keys = new Map();
      const calls = new Map();
      mark('{');
      while (!isMark('}')) {
        const key = word();
        if (keys.has(key) || calls.has(key)) throw new Error(`module.d.ts: ${name}.${key} is declared twice`);
        if (isMark('(')) {
          mark('(');
          const params = [];
          while (!isMark(')')) {
            if (params.length > 0) mark(',');
            const param = word();
            mark(':');
            params.push({ name: param, type: type() });
          }
          mark(')');
          mark(':');
          calls.set(key, { params, returns: type() });
        } else {
          const optional = isMark('?');
          if (optional) mark('?');
          mark(':');
          keys.set(key, { type: type(), optional });
        }
        mark(';');
      }
      mark('}');
      declare(name, { kind: 'interface', keys, calls });
    } else {
      word('default');
      word('function');
      const name = word();
      mark('(');
      mark(')');
      mark(':');
      word('Promise');
      mark('<');
      const returns = word();
      mark('>');
      mark(';');
      if (factory) throw new Error('module.d.ts: a second factory');
      factory = { name, returns: { kind: 'name', name: returns } };
    }
  }

  // Every name used is declared.
  const used = (t) => {
    if (t.kind === 'name' && !types.has(t.name)) throw new Error(`module.d.ts: ${t.name} is not declared`);
    if (t.kind === 'array') used(t.of);
    if (t.kind === 'union') t.of.forEach(used);
  };
  for (const declaration of types.values()) {
    if (declaration.kind === 'union') used(declaration);
    else {
      for (const { type: t } of declaration.keys.values()) used(t);
      for (const call of declaration.calls.values()) {
        call.params.forEach((p) => used(p.type));
        used(call.returns);
      }
    }
  }
  if (factory) used(factory.returns);
  return { types, factory };
}

function shown(value) {
  if (value instanceof Uint8Array) return `Uint8Array(${value.length})`;
  if (typeof value === 'string') return `'${value}'`;
  if (Number.isNaN(value)) return 'NaN';
  try {
    return JSON.stringify(value)?.slice(0, 80) ?? String(value);
  } catch {
    return String(value);
  }
}

// The ways value differs from type (as readDeclarations gives it, with the
// same types): [] when it is what is declared. Each problem names the place
// in the value where it is, after `path`.
export function problems(value, type, types, path = 'value') {
  switch (type.kind) {
  case 'primitive': {
    const ok = type.name === 'Uint8Array' ? value instanceof Uint8Array
      : type.name === 'number' ? typeof value === 'number' && !Number.isNaN(value)
        : typeof value === type.name;
    return ok ? [] : [`${path}: ${shown(value)} is not a ${type.name}`];
  }
  case 'literal':
    return value === type.value ? [] : [`${path}: ${shown(value)} is not '${type.value}'`];
  case 'array':
    if (!Array.isArray(value)) return [`${path}: ${shown(value)} is not an array`];
    return value.flatMap((element, i) => problems(element, type.of, types, `${path}[${i}]`));
  case 'union': {
    if (type.of.some((t) => problems(value, t, types, path).length === 0)) return [];
    return type.of.length === 1 ? problems(value, type.of[0], types, path)
      : [`${path}: ${shown(value)} is none of ${type.of.map((t) => (t.kind === 'literal' ? `'${t.value}'` : t.name ?? t.kind)).join(' | ')}`];
  }
  case 'name': {
    const declared = types.get(type.name);
    if (declared.kind === 'union') return problems(value, declared, types, path);
    if (typeof value !== 'object' || value === null || Array.isArray(value) || value instanceof Uint8Array)
      return [`${path}: ${shown(value)} is not an object (${type.name})`];
    const found = [];
    for (const key of Object.keys(value))
      if (!declared.keys.has(key)) found.push(`${path}.${key}: ${type.name} declares no such key`);
    for (const [key, { type: t, optional }] of declared.keys) {
      if (!Object.hasOwn(value, key)) {
        if (!optional) found.push(`${path}.${key}: missing (${type.name} declares it)`);
        continue;
      }
      found.push(...problems(value[key], t, types, `${path}.${key}`));
    }
    return found;
  }
  default:
    throw new Error(`no such type: ${type.kind}`);
  }
}

// The module with every call of the interface `name` checked: each call's
// arguments against its parameters and its result against its return type,
// failing (throwing) at the first call that differs. called lists the calls
// made.
export function checkedModule(module, declarations, name) {
  const declared = declarations.types.get(name);
  const called = new Set();
  const checked = {};
  for (const [call, { params, returns }] of declared.calls) {
    if (typeof module[call] !== 'function') throw new Error(`the module has no call ${call}`);
    checked[call] = (...args) => {
      if (args.length !== params.length) throw new Error(`${call}: ${args.length} arguments, ${params.length} declared`);
      const wrong = params.flatMap((p, i) => problems(args[i], p.type, declarations.types, `${call}(${p.name})`));
      if (wrong.length > 0) throw new Error(`the test calls ${call} as module.d.ts doesn't declare:\n${wrong.join('\n')}`);
      const result = module[call](...args);
      const differs = problems(result, returns, declarations.types, `${call}(${args.map(shown).join(', ')})`);
      if (differs.length > 0) throw new Error(`${call} gives what module.d.ts doesn't declare:\n${differs.join('\n')}`);
      called.add(call);
      return result;
    };
  }
  return { module: checked, called };
}
