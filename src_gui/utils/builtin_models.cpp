#include "builtin_models.h"

#include <sapla2/xml_parsing.h>

#include <QFile>

#include <tinyxml2.h>

QString BuiltinModelsPath(BT::BTFormat format)
{
    return QStringLiteral(":/resources/builtin_nodes_v%1.xml").arg(int(format));
}

sapla::Expected<sapla::NodeModelLibrary> LoadModelsFromFile(
    const QString& path, bool modelsAreBuiltin)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sapla::Unexpected("Can't open " + path.toStdString());
    const QByteArray bytes = file.readAll();

    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.constData(), size_t(bytes.size())) != tinyxml2::XML_SUCCESS)
        return sapla::Unexpected("Not a valid XML file:\n" + std::string(doc.ErrorStr()));
    const auto* root = doc.FirstChildElement("root");
    const auto* block = root ? root->FirstChildElement("TreeNodesModel") : nullptr;
    if (!block)
        return sapla::Unexpected("The given XML doesn't contain a <TreeNodesModel>");

    sapla::NodeModelLibrary library;
    for (auto* element = block->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        auto model = sapla::ParseNodeModel(*element);
        if (!model)
            return sapla::Unexpected(model.error());
        (*model)->setOption(sapla::NodeModel::Builtin, modelsAreBuiltin);
        library[(*model)->name] = *model;
    }
    return library;
}

sapla::Expected<sapla::NodeModelLibrary> LoadBuiltinModels(BT::BTFormat format)
{
    return LoadModelsFromFile(BuiltinModelsPath(format), true);
}
