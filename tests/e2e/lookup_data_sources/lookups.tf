data "quorvel_project" "p" {
  key = "lookup"
}

data "quorvel_environment" "e" {
  project_key = "lookup"
  key         = "qa"
}

output "project" {
  value = "${data.quorvel_project.p.name} tags=${join(",", data.quorvel_project.p.tags)} envs=${join(",", nonsensitive([for e in data.quorvel_project.p.environments : e.key]))}"
}

output "environment" {
  value = "${data.quorvel_environment.e.id} ${data.quorvel_environment.e.name} ${data.quorvel_environment.e.color} ttl=${data.quorvel_environment.e.default_ttl} secure=${data.quorvel_environment.e.secure_mode} confirm=${data.quorvel_environment.e.confirm_changes} tags=${join(",", data.quorvel_environment.e.tags)}"
}

output "same_sdk_key" {
  value = nonsensitive(data.quorvel_environment.e.api_key == quorvel_environment.e.api_key)
}

output "api_key" {
  value     = data.quorvel_environment.e.api_key
  sensitive = true
}

data "quorvel_feature_flag" "f" {
  project_key = "lookup"
  key         = "dark-mode"
}

output "flag" {
  value = "${data.quorvel_feature_flag.f.id} ${data.quorvel_feature_flag.f.name} (${data.quorvel_feature_flag.f.description}) ${data.quorvel_feature_flag.f.variation_type} temporary=${data.quorvel_feature_flag.f.temporary} tags=${join(",", data.quorvel_feature_flag.f.tags)} ${join(",", [for v in data.quorvel_feature_flag.f.variations : "${v.name}=${v.value}"])}"
}

data "quorvel_segment" "s" {
  project_key = "lookup"
  env_key     = "qa"
  key         = "beta"
}

output "segment" {
  value = "${data.quorvel_segment.s.id} ${data.quorvel_segment.s.name} (${data.quorvel_segment.s.description}) in=${join(",", data.quorvel_segment.s.included)} out=${join(",", data.quorvel_segment.s.excluded)} tags=${join(",", data.quorvel_segment.s.tags)} rule=${data.quorvel_segment.s.rules[0].clauses[0].attribute}:${join(",", data.quorvel_segment.s.rules[0].clauses[0].values)}"
}
