# Writes glTF 2.0 binary files (.glb) from meshes built in Python, for the game's model tools.
# A Part is one drawable piece: triangle-list positions, normals, per-vertex colours (RGBA, 0..1)
# and optional texture coordinates. A file holds named nodes, each with one Part and optional
# children; the game reads "file.glb" as all nodes merged, "file.glb#Node" as one node's subtree.
import json, struct


class Part:
    def __init__(self):
        self.positions, self.normals, self.colors, self.uvs, self.indices = [], [], [], [], []

    def add_vertex(self, p, n, c, uv=(0.0, 0.0)):
        self.positions.append(tuple(float(v) for v in p))
        self.normals.append(tuple(float(v) for v in n))
        c = tuple(float(v) for v in c)
        self.colors.append(c if len(c) == 4 else c + (1.0,))
        self.uvs.append(tuple(float(v) for v in uv))
        return len(self.positions) - 1

    def extend(self, other):
        base = len(self.positions)
        self.positions += other.positions
        self.normals += other.normals
        self.colors += other.colors
        self.uvs += other.uvs
        self.indices += [i + base for i in other.indices]
        return self


class Node:
    def __init__(self, name, part=None, translation=None, children=None, rotation=None):
        self.name, self.part, self.translation = name, part, translation
        self.rotation = rotation  # a unit quaternion (x, y, z, w), or None
        self.children = children or []


def _pad(b, fill=b'\0'):
    return b + fill * ((4 - len(b) % 4) % 4)


def _welded(part):
    """The part with identical vertices (position, normal, colour, uv) shared: the same faces in
    fewer vertices, so files and meshes are smaller."""
    out, seen, remap = Part(), {}, []
    for v in zip(part.positions, part.normals, part.colors, part.uvs):
        key = tuple(round(x, 6) for item in v for x in item)
        if key not in seen:
            seen[key] = out.add_vertex(*v)
        remap.append(seen[key])
    out.indices = [remap[i] for i in part.indices]
    return out


def write(path, nodes, generator='tarnwick tools/models'):
    """Writes the nodes (a list of top-level Node) into one .glb file."""
    doc = {'asset': {'version': '2.0', 'generator': generator}, 'scene': 0, 'scenes': [{'nodes': []}],
           'nodes': [], 'meshes': [], 'accessors': [], 'bufferViews': [], 'buffers': []}
    blob = bytearray()

    def view(data, target):
        while len(blob) % 4:
            blob.append(0)
        doc['bufferViews'].append({'buffer': 0, 'byteOffset': len(blob), 'byteLength': len(data), 'target': target})
        blob.extend(data)
        return len(doc['bufferViews']) - 1

    def accessor(values, kind, comp_type, fmt, target, minmax=False):
        flat = [v for item in values for v in (item if isinstance(item, tuple) else (item,))]
        data = struct.pack('<%d%s' % (len(flat), fmt), *flat)
        a = {'bufferView': view(data, target), 'componentType': comp_type, 'count': len(values), 'type': kind}
        if minmax:
            a['min'] = [min(v[i] for v in values) for i in range(3)]
            a['max'] = [max(v[i] for v in values) for i in range(3)]
        doc['accessors'].append(a)
        return len(doc['accessors']) - 1

    def add_node(node):
        n = {'name': node.name}
        if node.translation:
            n['translation'] = [float(v) for v in node.translation]
        if node.rotation:
            n['rotation'] = [float(v) for v in node.rotation]
        p = _welded(node.part) if node.part is not None else None
        if p is not None and p.indices:
            attrs = {'POSITION': accessor(p.positions, 'VEC3', 5126, 'f', 34962, True),
                     'NORMAL': accessor(p.normals, 'VEC3', 5126, 'f', 34962),
                     'COLOR_0': accessor(p.colors, 'VEC4', 5126, 'f', 34962),
                     'TEXCOORD_0': accessor(p.uvs, 'VEC2', 5126, 'f', 34962)}
            prim = {'attributes': attrs, 'indices': accessor(p.indices, 'SCALAR', 5125, 'I', 34963), 'mode': 4}
            doc['meshes'].append({'name': node.name, 'primitives': [prim]})
            n['mesh'] = len(doc['meshes']) - 1
        doc['nodes'].append(n)
        index = len(doc['nodes']) - 1
        kids = [add_node(c) for c in node.children]
        if kids:
            doc['nodes'][index]['children'] = kids
        return index

    doc['scenes'][0]['nodes'] = [add_node(n) for n in nodes]
    doc['buffers'].append({'byteLength': len(blob)})
    js = _pad(json.dumps(doc, separators=(',', ':'), sort_keys=True).encode(), b' ')
    bin_ = _pad(bytes(blob))
    out = struct.pack('<III', 0x46546C67, 2, 12 + 8 + len(js) + 8 + len(bin_))
    out += struct.pack('<II', len(js), 0x4E4F534A) + js + struct.pack('<II', len(bin_), 0x004E4942) + bin_
    with open(path, 'wb') as f:
        f.write(out)
